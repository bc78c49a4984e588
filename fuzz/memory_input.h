// Fuzz input handed to code that opens a path: the bytes in an unnamed memory
// file (seekable) or in a pipe whose writer has gone (a stream).
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quartet_fuzz {

// Stays below the pipe's buffer, so the whole input is written at once.
inline constexpr size_t MAX_PIPED_BYTES = 60000;

struct MemoryInput {
  int fd = -1;
  std::string path;  // opens the same bytes again
  ~MemoryInput() {
    if (fd >= 0) close(fd);
  }
};

inline bool write_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put <= 0) return false;
    data += put;
    size -= size_t(put);
  }
  return true;
}

inline bool make_memory_input(MemoryInput& in, const uint8_t* data, size_t size, bool piped) {
  if (piped) {
    int ends[2];
    if (size > MAX_PIPED_BYTES || pipe2(ends, O_CLOEXEC) != 0) return false;
    const bool written = write_all(ends[1], data, size);
    close(ends[1]);
    in.fd = ends[0];
    if (!written) return false;
  } else {
    in.fd = memfd_create("fuzz-input", MFD_CLOEXEC);
    if (in.fd < 0 || !write_all(in.fd, data, size) || lseek(in.fd, 0, SEEK_SET) != 0) return false;
  }
  in.path = "/proc/self/fd/" + std::to_string(in.fd);
  return true;
}

}  // namespace quartet_fuzz
