// Feeds arbitrary frames to a decoder of a chosen configuration, with frames,
// repeats and frames without data interleaved.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_config.h"
#include "quartet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const quartet_fuzz::StreamChoice c = quartet_fuzz::choose_stream(data[0]);
  void* decoder = nullptr;
  if (OpenDecoder(&decoder) != 0) return 0;
  if (mqInitDecoder(decoder, c.channels * 1024, c.channels, c.stereo_mode, c.frame_bytes * 8,
                    44100) == 0) {
    std::vector<int16_t> pcm(static_cast<size_t>(c.channels) * 1024);
    size_t pos = 1;
    while (pos < size) {
      const uint8_t selector = data[pos++];
      const int32_t mode = selector % 8 == 0 ? -1 : (selector % 8 == 1 ? 1 : 0);
      if (mode == 0) {
        // An exact-size heap copy, so reads past the frame are caught.
        std::vector<uint8_t> frame(static_cast<size_t>(c.frame_bytes), 0);
        const size_t n = size - pos < frame.size() ? size - pos : frame.size();
        std::memcpy(frame.data(), data + pos, n);
        pos += n;
        mqDecode(decoder, frame.data(), 0, pcm.data());
      } else {
        mqDecode(decoder, nullptr, mode, pcm.data());
      }
    }
  }
  mqFreeDecoder(decoder);
  CloseDecoder(decoder);
  return 0;
}
