// One coded frame through a decoder whose state the input's header sets
// (decode_state.h). Decoders are built once per configuration and put back
// into their freshly built state before every input, so an input decodes the
// same whatever ran before it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "api/instances.h"
#include "decode_state.h"
#include "fuzz_config.h"
#include "quartet.h"

namespace {

using quartet::ChannelState;
using quartet::DecoderInstance;
using quartet_fuzz::DecodeHeader;

// Feeds one input to a decoder in three steps: read_decode_header splits off the settings,
// decoder_for finds or builds the decoder for them, and set_state overwrites what earlier inputs
// left in it before mqDecode runs. The cached decoders are the only state shared between inputs,
// so whatever a decode can change has to be reset in set_state. The results of mqDecode are
// ignored, since a refused frame is a normal outcome here.
constexpr int CONFIGURATIONS = 13 * 3 * 2;

struct CachedDecoder {
  void* handle = nullptr;
  ChannelState fresh[2][2];  // both records of each channel as built
  ~CachedDecoder() {
    mqFreeDecoder(handle);
    CloseDecoder(handle);
  }
};

CachedDecoder* decoder_for(uint8_t choice) {
  static std::unique_ptr<CachedDecoder> cache[CONFIGURATIONS];
  // The remainder folds choices that differ only in the encoder strategy, which a decoder has no
  // use for: 0 and 78 give the same frame size, mode and channel count, so they share a slot.
  std::unique_ptr<CachedDecoder>& slot = cache[choice % CONFIGURATIONS];
  if (slot) return slot.get();
  const quartet_fuzz::StreamChoice c = quartet_fuzz::choose_stream(choice);
  auto made = std::make_unique<CachedDecoder>();
  if (OpenDecoder(&made->handle) != 0) return nullptr;
  if (mqInitDecoder(made->handle, c.channels * 1024, c.channels, c.stereo_mode, c.frame_bytes * 8,
                    44100) != 0) {
    CloseDecoder(made->handle);
    return nullptr;
  }
  const auto* inst = static_cast<DecoderInstance*>(made->handle);
  for (int ch = 0; ch < 2; ++ch) {
    // Copied by value right after initialisation, before a decode can touch the records. Both
    // channels are taken even for a mono stream, because set_state restores both.
    for (int r = 0; r < 2; ++r) made->fresh[ch][r] = *inst->config.records[ch][r];
  }
  slot = std::move(made);
  return slot.get();
}

// Values up to 2^level (none for 0), the same for every input of that level.
void fill_memory(float* values, size_t count, uint8_t level, uint32_t& noise) {
  // Dividing by 2^31 maps the full int32 range onto -2^level to 2^level, so level 15 reaches
  // 32768. Level 0 needs its own case, as 2^0 would give values up to 1 instead of silence. The
  // header's four bits keep the shift below 16.
  const float scale = level == 0 ? 0.0f : static_cast<float>(1u << level) / 2147483648.0f;
  for (size_t i = 0; i < count; ++i) {
    noise = noise * 1664525u + 1013904223u;
    values[i] = scale * static_cast<float>(static_cast<int32_t>(noise));
  }
}

void set_state(CachedDecoder& cached, const DecodeHeader& h) {
  auto* inst = static_cast<DecoderInstance*>(cached.handle);
  quartet::CodecConfig& config = inst->config;
  std::memset(inst->frame_buffer, 0, static_cast<size_t>(inst->frame_bytes));
  std::memset(config.spectrum_buffer, 0, 2 * 1024 * sizeof(float));
  // One sequence runs through all the buffers of both channels, so its fixed start and the order
  // of the fills below decide every value.
  uint32_t noise = 1;
  for (int ch = 0; ch < 2; ++ch) {
    for (int r = 0; r < 2; ++r) *config.records[ch][r] = cached.fresh[ch][r];
    // The channel goes back to its first record, whichever one the previous input left it on; the
    // header's fields are then laid over that record.
    ChannelState* current = config.channel[ch] = config.records[ch][0];
    const quartet_fuzz::PreviousFrame& p = h.previous[ch];
    current->num_bands = p.num_bands;
    current->weight_index = p.weight_index;
    for (int b = 0; b < 4; ++b) {
      current->band_modes[b] = p.band_modes[b];
      quartet::GainBand& band = current->gain[b];
      // Bands beyond the coded ones get no points. A count comes from three bits, so it is at most
      // 7, the size of the arrays in GainPoints.
      band.npoints = b < p.num_bands ? p.gain[b].count : 0;
      for (int k = 0; k < band.npoints; ++k) {
        band.level_code[k] = p.gain[b].level_code[k];
        band.location[k] = p.gain[b].location[k];
      }
    }
    current->rejected = h.rejected[ch];
    quartet::FilterBankState* bank = config.synthesis_states[ch];
    fill_memory(bank->qmf->line_full, std::size(bank->qmf->line_full), h.memory_level, noise);
    fill_memory(bank->qmf->line_low, std::size(bank->qmf->line_low), h.memory_level, noise);
    fill_memory(bank->qmf->line_high, std::size(bank->qmf->line_high), h.memory_level, noise);
    fill_memory(bank->transform->history, std::size(bank->transform->history), h.memory_level,
                noise);
    fill_memory(bank->band_buffer, quartet::DECODER_BAND_BUFFER, h.memory_level, noise);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodeHeader header;
  size_t pos = quartet_fuzz::read_decode_header(data, size, header);
  CachedDecoder* cached = decoder_for(header.config);
  if (cached == nullptr) return 0;
  set_state(*cached, header);
  const quartet_fuzz::StreamChoice c = quartet_fuzz::choose_stream(header.config);
  std::vector<int16_t> pcm(static_cast<size_t>(c.channels) * 1024);
  if (header.calls == quartet_fuzz::CALL_EMPTY) {
    mqDecode(cached->handle, nullptr, -1, pcm.data());
    return 0;
  }
  // An exact-size heap copy, so reads past the frame are caught.
  std::vector<uint8_t> frame(static_cast<size_t>(c.frame_bytes), 0);
  // The offset can lie past the end, because the header reader counts bits the input lacks: an
  // empty input still yields offset 7 (16 + 2 * 17 bits, rounded up). The test keeps size - pos
  // from wrapping, and a short frame keeps its zero tail.
  if (pos < size) std::memcpy(frame.data(), data + pos, std::min(size - pos, frame.size()));
  mqDecode(cached->handle, frame.data(), 0, pcm.data());
  if (header.calls == quartet_fuzz::CALL_FRAME_THEN_EMPTY)
    mqDecode(cached->handle, nullptr, -1, pcm.data());
  if (header.calls == quartet_fuzz::CALL_FRAME_THEN_REPEAT)
    mqDecode(cached->handle, nullptr, 1, pcm.data());
  return 0;
}
