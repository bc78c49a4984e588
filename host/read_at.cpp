/*
 * Repeats pread until all `n` bytes have arrived; an error or the end of the file before that
 * gives false.
 */
#include "read_at.h"

#include <unistd.h>

#include <cstdint>

namespace quartet {

bool read_at(int fd, off_t at, void* into, size_t n) {
  auto* p = static_cast<uint8_t*>(into);
  while (n > 0) {
    const ssize_t got = pread(fd, p, n, at);
    if (got <= 0) return false;
    p += got;
    at += got;
    n -= size_t(got);
  }
  return true;
}

}  // namespace quartet
