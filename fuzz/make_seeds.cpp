// Writes seed inputs for the fuzz targets from real encoder output:
//   make_fuzz_seeds DIR  ->  DIR/fuzz_decode/*, DIR/fuzz_encode/*
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "api/instances.h"
#include "decode_state.h"
#include "fuzz_config.h"
#include "quartet.h"

namespace {

// Produces the signal and the seeds for both codec targets from one pass per configuration. A tone
// with clicks is encoded frame by frame while a decoder follows the same stream; before each
// decode, state_of captures the decoder's records and write_decode_header packs them ahead of the
// frame. That order matters, as the header must describe the state before the frame it precedes.
// The encoder target's seed is the same signal unencoded, behind its configuration byte.
std::vector<int16_t> tone(int32_t channels, int frames, uint8_t seed) {
  std::vector<int16_t> pcm(static_cast<size_t>(channels) * 1024 * frames);
  uint32_t noise = seed * 2654435761u + 1;
  for (size_t i = 0; i < pcm.size() / channels; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double t = static_cast<double>(i) / 44100.0;
    // The pitch rises with the seed, from 200 Hz at 0 to 7130 Hz at 77, well below half the sample
    // rate.
    double v = 9000.0 * std::sin(2 * std::numbers::pi * (200.0 + 90.0 * seed) * t);
    // The first 64 of every 4096 samples carry full-range noise, so six frames (6144 samples)
    // contain two bursts, at 0 and at 4096.
    if (i % 4096 < 64) v += static_cast<int32_t>(noise >> 16) - 32768;  // clicks
    for (int32_t c = 0; c < channels; ++c) {
      // A burst on top of the tone can reach about 41767, and converting a double outside the
      // int16_t range is undefined, so the value is limited first. The second channel has half the
      // level, which keeps the two channels different.
      pcm[i * channels + c] =
          static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, v * (c ? 0.5 : 1.0))));
    }
  }
  return pcm;
}

// The header that gives a decoder the records `dec` holds now.
quartet_fuzz::DecodeHeader state_of(void* dec, uint8_t choice) {
  const auto* inst = static_cast<const quartet::DecoderInstance*>(dec);
  quartet_fuzz::DecodeHeader h;
  h.config = choice;
  for (int ch = 0; ch < 2; ++ch) {
    // Both channels are read even for mono, because the header format always holds two. The filter
    // memories are not captured; the caller picks a noise level for them instead.
    const quartet::ChannelState* r = inst->config.channel[ch];
    quartet_fuzz::PreviousFrame& p = h.previous[ch];
    p.num_bands = static_cast<uint8_t>(r->num_bands);
    p.weight_index = static_cast<uint8_t>(r->weight_index);
    for (int b = 0; b < 4; ++b) {
      p.band_modes[b] = static_cast<uint8_t>(r->band_modes[b]);
      // Points in bands that are not coded are dropped, as the header has no room for them.
      p.gain[b].count = static_cast<uint8_t>(b < r->num_bands ? r->gain[b].npoints : 0);
      for (int k = 0; k < p.gain[b].count; ++k) {
        p.gain[b].level_code[k] = static_cast<uint8_t>(r->gain[b].level_code[k]);
        p.gain[b].location[k] = static_cast<uint8_t>(r->gain[b].location[k]);
      }
    }
    h.rejected[ch] = r->rejected != 0;
  }
  return h;
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::filesystem::create_directories(root / "fuzz_decode");
  std::filesystem::create_directories(root / "fuzz_encode");
  constexpr int FRAMES = 6;
  // Configuration bytes spread over rates, modes and channel counts.
  for (uint8_t choice : {0, 5, 12, 13, 20, 31, 38, 40, 52, 64, 77}) {
    // Choice 64, for example, gives frame size index 12, mode 2 and two channels. The listed
    // choices are all below 78, which leaves the encoder target on strategy 0.
    const quartet_fuzz::StreamChoice c = quartet_fuzz::choose_stream(choice);
    const std::vector<int16_t> pcm = tone(c.channels, FRAMES, choice);
    void* enc = nullptr;
    OpenEncoder(&enc);
    if (mqInitEncoder(enc, c.channels * 1024, c.channels, c.stereo_mode, c.frame_bytes * 8,
                      44100) != 0) {
      return 1;
    }
    // Decoder seeds: frames of the stream, each after the state a decoder
    // reached with the frames before it.
    void* dec = nullptr;
    OpenDecoder(&dec);
    if (mqInitDecoder(dec, c.channels * 1024, c.channels, c.stereo_mode, c.frame_bytes * 8,
                      44100) != 0) {
      return 1;
    }
    std::vector<uint8_t> frame(static_cast<size_t>(c.frame_bytes));
    std::vector<int16_t> out(static_cast<size_t>(c.channels) * 1024);
    for (int f = 0; f < FRAMES; ++f) {
      mqEncode(enc, pcm.data() + static_cast<size_t>(f) * c.channels * 1024, frame.data());
      quartet_fuzz::DecodeHeader header = state_of(dec, choice);
      // Cycles through the four call patterns, so frames 0 to 5 get 0, 1, 2, 3, 0, 1.
      header.calls = static_cast<uint8_t>(f % 4);
      // The first frame starts from silent memories, as a new decoder would; the later ones get
      // levels 13, 14, 15, 12, 13, which fit the header's four bits.
      header.memory_level = static_cast<uint8_t>(f == 0 ? 0 : 12 + f % 4);
      std::vector<uint8_t> seed = quartet_fuzz::write_decode_header(header);
      // The packed header ends on a whole byte, which is where the reader expects the frame to
      // begin.
      seed.insert(seed.end(), frame.begin(), frame.end());
      write_file(
          root / "fuzz_decode" / ("seed_" + std::to_string(choice) + "_" + std::to_string(f)),
          seed);
      // Decoding moves the decoder on to the state that the next seed's header records.
      mqDecode(dec, frame.data(), 0, out.data());
    }
    mqFreeDecoder(dec);
    CloseDecoder(dec);
    mqFreeEncoder(enc);
    CloseEncoder(enc);

    std::vector<uint8_t> raw = {choice};
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    // Half of the six frames is as much as the encoder target reads: 6144 bytes for mono, 12288
    // for stereo.
    raw.insert(raw.end(), bytes, bytes + pcm.size() / 2 * sizeof(int16_t));  // three calls
    write_file(root / "fuzz_encode" / ("seed_" + std::to_string(choice)), raw);
  }
  return 0;
}
