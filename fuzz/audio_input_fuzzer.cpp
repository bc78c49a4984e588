// Arbitrary bytes as the tool's audio input: the header and length checks,
// libsndfile's formats, the tags, the mix-down and the resampler, from a file
// or through a pipe. The first byte chooses how the input arrives and the
// options; the rest is the input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio_tags.h"
#include "exit_codes.h"
#include "input/audio_input.h"
#include "memory_input.h"

namespace {

// Enough for every path through the reader; a long input is no deeper.
constexpr int64_t MAX_FRAMES = 1 << 16;
constexpr int64_t BLOCK_FRAMES = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t how = data[0];
  quartet_fuzz::MemoryInput memory;
  if (!quartet_fuzz::make_memory_input(memory, data + 1, size - 1, how & 1)) return 0;
  quartet::InputOptions options;
  options.downmix = how & 2;
  options.allow_resample = !(how & 4);
  quartet::AudioInput in;
  std::string why;
  if (quartet::open_audio_input(in, memory.path, options, why) != quartet::EXIT_CODE_OK) {
    if (why.empty()) std::abort();  // every refusal says why
    return 0;
  }
  std::vector<std::string> read_as_latin1;
  for (const quartet::Tag& tag :
       quartet::read_input_tags(in.source.file, in.source.fd, read_as_latin1))
    if (!quartet::is_utf8(tag.value)) std::abort();  // tags reach the coded file as UTF-8
  std::vector<int16_t> pcm(static_cast<size_t>(BLOCK_FRAMES * in.channels));
  for (int64_t total = 0; total < MAX_FRAMES;) {
    const int64_t got = quartet::read_audio(in, pcm.data(), BLOCK_FRAMES);
    if (got <= 0) break;
    if (got > BLOCK_FRAMES) std::abort();
    total += got;
  }
  quartet::close_audio_input(in);
  return 0;
}
