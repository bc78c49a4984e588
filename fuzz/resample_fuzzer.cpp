// The tool's resampler path: a well-formed WAV of any rate from 1000 Hz up,
// one to six channels (mixed down past two), 16-bit or float samples, read in
// blocks of a chosen size. A source that arrived whole gives exactly the
// length promised at 44100 Hz.
//   bytes 0-2  the rate above 1000 Hz, byte 3 channels (bits 0-6) and float
//   samples (bit 7), byte 4 the block size, byte 5 bit 0 through a pipe,
//   bit 1 the header declares more than there is; then the samples
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec_params.h"
#include "exit_codes.h"
#include "input/audio_input.h"
#include "little_endian.h"
#include "memory_input.h"

namespace {

constexpr size_t HEADER_BYTES = 6;
constexpr int32_t MAX_RATE = 384000;

std::vector<uint8_t> make_wav(int32_t rate, int32_t channels, bool is_float, const uint8_t* samples,
                              uint32_t bytes, uint32_t declared) {
  const uint16_t sample_bytes = is_float ? 4 : 2;
  std::vector<uint8_t> wav(44 + bytes);
  uint8_t* h = wav.data();
  std::memcpy(h, "RIFF", 4);
  quartet::put_u32(h + 4, 36 + declared);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  quartet::put_u32(h + 16, 16);
  quartet::put_u16(h + 20, is_float ? 3 : 1);
  quartet::put_u16(h + 22, uint16_t(channels));
  quartet::put_u32(h + 24, uint32_t(rate));
  quartet::put_u32(h + 28, uint32_t(rate) * channels * sample_bytes);
  quartet::put_u16(h + 32, uint16_t(channels * sample_bytes));
  quartet::put_u16(h + 34, uint16_t(8 * sample_bytes));
  std::memcpy(h + 36, "data", 4);
  quartet::put_u32(h + 40, declared);
  std::memcpy(h + 44, samples, bytes);
  return wav;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < HEADER_BYTES) return 0;
  const int32_t rate = quartet::MIN_SOURCE_RATE +
                       int32_t((data[0] | data[1] << 8 | data[2] << 16) % (MAX_RATE - 999));
  const int32_t channels = (data[3] & 0x7F) % 6 + 1;
  const bool is_float = data[3] & 0x80;
  const int64_t block = 1 + int64_t(data[4]) * 16;
  const bool piped = data[5] & 1, cut = data[5] & 2;
  const uint32_t frame_bytes = uint32_t(channels) * (is_float ? 4 : 2);
  const uint32_t bytes = uint32_t(size - HEADER_BYTES) / frame_bytes * frame_bytes;
  const std::vector<uint8_t> wav = make_wav(rate, channels, is_float, data + HEADER_BYTES, bytes,
                                            bytes + (cut ? frame_bytes : 0));
  quartet_fuzz::MemoryInput memory;
  if (!quartet_fuzz::make_memory_input(memory, wav.data(), wav.size(), piped)) return 0;
  quartet::InputOptions options;
  options.downmix = true;
  quartet::AudioInput in;
  std::string why;
  if (quartet::open_audio_input(in, memory.path, options, why) != quartet::EXIT_CODE_OK)
    std::abort();
  std::vector<int16_t> pcm(size_t(block * in.channels));
  uint64_t total = 0;
  for (;;) {
    const int64_t got = quartet::read_audio(in, pcm.data(), block);
    if (got < 0 || got > block) std::abort();
    if (got == 0) break;
    total += uint64_t(got);
  }
  const uint64_t source_frames = bytes / frame_bytes;
  if (!cut && total != quartet::resampled_length(source_frames, rate)) std::abort();
  quartet::close_audio_input(in);
  return 0;
}
