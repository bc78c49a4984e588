// Writes seed inputs for the fuzz targets from real encoder output:
//   make_fuzz_seeds DIR  ->  DIR/fuzz_decode/*, DIR/fuzz_encode/*
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "fuzz_config.h"
#include "quartet.h"

namespace {

std::vector<int16_t> tone(int32_t channels, int frames, uint8_t seed) {
  std::vector<int16_t> pcm(static_cast<size_t>(channels) * 1024 * frames);
  uint32_t noise = seed * 2654435761u + 1;
  for (size_t i = 0; i < pcm.size() / channels; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double t = static_cast<double>(i) / 44100.0;
    double v = 9000.0 * std::sin(2 * std::numbers::pi * (200.0 + 90.0 * seed) * t);
    if (i % 4096 < 64) v += static_cast<int32_t>(noise >> 16) - 32768;  // clicks
    for (int32_t c = 0; c < channels; ++c) {
      pcm[i * channels + c] = static_cast<int16_t>(std::fmax(-32768.0, std::fmin(32767.0, v * (c ? 0.5 : 1.0))));
    }
  }
  return pcm;
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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
    const quartet_fuzz::StreamChoice c = quartet_fuzz::choose_stream(choice);
    const std::vector<int16_t> pcm = tone(c.channels, FRAMES, choice);
    void* enc = nullptr;
    OpenEncoder(&enc);
    if (mqInitEncoder(enc, c.channels * 1024, c.channels, c.stereo_mode, c.frame_bytes * 8, 44100) != 0) {
      return 1;
    }
    // Decoder seed: the choice byte, then (mode selector, frame) pairs, with one
    // repeat and one frame without data.
    std::vector<uint8_t> seed = {choice};
    std::vector<uint8_t> frame(static_cast<size_t>(c.frame_bytes));
    for (int f = 0; f < FRAMES; ++f) {
      mqEncode(enc, pcm.data() + static_cast<size_t>(f) * c.channels * 1024, frame.data());
      seed.push_back(2);
      seed.insert(seed.end(), frame.begin(), frame.end());
    }
    seed.push_back(1);
    seed.push_back(0);
    mqFreeEncoder(enc);
    CloseEncoder(enc);
    write_file(root / "fuzz_decode" / ("seed_" + std::to_string(choice)), seed);

    std::vector<uint8_t> raw = {choice};
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    raw.insert(raw.end(), bytes, bytes + pcm.size() * sizeof(int16_t));
    write_file(root / "fuzz_encode" / ("seed_" + std::to_string(choice)), raw);
  }
  return 0;
}
