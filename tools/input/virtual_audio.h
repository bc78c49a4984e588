// libsndfile over bytes held in memory, over the tail of a file, or over a
// pipe whose last bytes are held back until its end.
#pragma once

#include <sndfile.h>
#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace quartet {

struct MemoryAudio {
  const std::vector<uint8_t>* bytes = nullptr;
  sf_count_t position = 0;
};

// The part of the file `fd` from `start` on, as if it were a whole file.
struct FileTail {
  int fd = -1;
  off_t start = 0;
  sf_count_t position = 0;
  sf_count_t length = -1;  // bytes from `start` to use; -1: all of them
};

// The samples of a pipe up to any chunks that follow them at its end. The
// last TRAILER_WINDOW bytes are held back until the end shows what they are.
struct HeldStream {
  int fd = -1;
  uint32_t align = 0;  // bytes per sample frame
  std::vector<uint8_t> held;
  size_t begin = 0;  // of the bytes in `held` not yet given
  bool at_end = false;
  bool failed = false;  // a read of the pipe failed
  sf_count_t position = 0;
};

// Open for reading; null when libsndfile does not know the bytes. The record
// must outlive the handle.
SNDFILE* open_memory_audio(MemoryAudio& audio, SF_INFO& info);
SNDFILE* open_file_tail(FileTail& tail, SF_INFO& info);
SNDFILE* open_held_stream(HeldStream& stream, SF_INFO& info);

// What the header in `bytes` describes; false when it is not audio.
bool describe_audio_bytes(const std::vector<uint8_t>& bytes, SF_INFO& info);

}  // namespace quartet
