/*
 * Makes stdio streams over a caller's bytes or an anonymous memory file, and copies a finished
 * stream into a vector.
 */
#include "memory_files.h"

#include <sys/mman.h>
#include <unistd.h>

namespace quartet {

FILE* open_bytes(const void* data, size_t size) {
  static char nothing[1];
  // The stream reads the caller's memory in place, so `data` must outlive it; mode "rb" never
  // writes through the cast pointer.
  return fmemopen(size == 0 ? nothing : const_cast<void*>(data), size, "rb");
}

FILE* open_memory_file() {
  const int fd = memfd_create("quartet", MFD_CLOEXEC);
  if (fd < 0) return std::tmpfile();
  FILE* file = fdopen(fd, "w+b");
  // Only a successful fdopen takes over the descriptor.
  if (!file) close(fd);
  return file;
}

bool read_back(FILE* file, std::vector<char>& out) {
  if (fflush(file) != 0 || fseeko(file, 0, SEEK_END) != 0) return false;
  const off_t size = ftello(file);
  if (size < 0 || fseeko(file, 0, SEEK_SET) != 0) return false;
  out.resize(size_t(size));
  return std::fread(out.data(), 1, out.size(), file) == out.size();
}

}  // namespace quartet
