// libsndfile over bytes held in memory, or over the tail of a file.
#pragma once

#include <sndfile.h>
#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace quartet {

struct MemoryAudio {
  const std::vector<uint8_t> *bytes = nullptr;
  sf_count_t position = 0;
};

// The part of the file `fd` from `start` on, as if it were a whole file.
struct FileTail {
  int fd = -1;
  off_t start = 0;
  sf_count_t position = 0;
};

// Open for reading; null when libsndfile does not know the bytes. The record
// must outlive the handle.
SNDFILE *open_memory_audio(MemoryAudio &audio, SF_INFO &info);
SNDFILE *open_file_tail(FileTail &tail, SF_INFO &info);

// What the header in `bytes` describes; false when it is not audio.
bool describe_audio_bytes(const std::vector<uint8_t> &bytes, SF_INFO &info);

}  // namespace quartet
