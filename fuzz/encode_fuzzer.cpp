// Encodes arbitrary PCM at a chosen configuration with either encoder
// strategy, then flushes; every frame must decode. Three calls code the first frame's input whole,
// so inputs stop there and every execution stays short.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/encoder_setup.h"
#include "fuzz_config.h"
#include "quartet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const quartet_fuzz::StreamChoice c = quartet_fuzz::choose_stream(data[0]);
  void* encoder = nullptr;
  void* decoder = nullptr;
  if (OpenEncoder(&encoder) != 0 || OpenDecoder(&decoder) != 0) std::abort();
  const int32_t samples = c.channels * 1024;
  if (quartet::init_encoder_with_strategy(encoder, samples, c.channels, c.stereo_mode,
                                          c.frame_bytes * 8, 44100, c.strategy) != 0 ||
      mqInitDecoder(decoder, samples, c.channels, quartet::encoder_stereo_mode(encoder),
                    c.frame_bytes * 8, 44100) != 0) {
    std::abort();
  }
  std::vector<int16_t> pcm(static_cast<size_t>(samples));
  std::vector<uint8_t> frame(static_cast<size_t>(c.frame_bytes));
  const size_t frame_input = pcm.size() * sizeof(int16_t);
  constexpr size_t MAX_CALLS = 3;
  const size_t end = std::min(size, 1 + MAX_CALLS * frame_input);
  for (size_t pos = 1; pos < end; pos += frame_input) {
    std::memset(pcm.data(), 0, frame_input);
    std::memcpy(pcm.data(), data + pos, std::min(end - pos, frame_input));
    mqEncode(encoder, pcm.data(), frame.data());
    if (mqDecode(decoder, frame.data(), 0, pcm.data()) != 0) std::abort();
  }
  mqFreeEncoder(encoder);
  mqFreeDecoder(decoder);
  CloseEncoder(encoder);
  CloseDecoder(decoder);
  return 0;
}
