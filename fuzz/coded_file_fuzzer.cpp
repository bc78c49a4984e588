// Arbitrary bytes as a quartet file: the tool's reader, then its frames
// through a decoder configured from the header, as the tool does.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "coded_file.h"
#include "quartet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> copy(data, data + size);
  FILE* file = fmemopen(copy.data(), copy.size(), "rb");
  if (file == nullptr) return 0;
  quartet::CodedReader reader;
  std::string why;
  if (quartet::open_coded_file(reader, file, why)) {
    const quartet::CodedFormat& f = reader.format;
    void* decoder = nullptr;
    OpenDecoder(&decoder);
    if (mqInitDecoder(decoder, f.channels * 1024, f.channels, f.stereo_mode, f.frame_bytes * 8,
                      44100) == 0) {
      std::vector<uint8_t> frame(static_cast<size_t>(f.frame_bytes));
      std::vector<int16_t> pcm(static_cast<size_t>(f.channels) * 1024);
      for (int frames = 0; frames < 4096; ++frames) {
        const int32_t got = quartet::read_coded_frame(reader, frame.data());
        if (got <= 0) break;
        if (mqDecode(decoder, frame.data(), 0, pcm.data()) != 0) {
          mqDecode(decoder, nullptr, -1, pcm.data());
        }
      }
    }
    mqFreeDecoder(decoder);
    CloseDecoder(decoder);
  }
  std::fclose(file);
  return 0;
}
