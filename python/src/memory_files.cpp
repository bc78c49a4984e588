#include "memory_files.h"

#include <cstdlib>

namespace quartet {

FILE *open_bytes(const void *data, size_t size) {
  static char nothing[1];
  return fmemopen(size == 0 ? nothing : const_cast<void *>(data), size, "rb");
}

bool open_memory_output(MemoryOutput &out) {
  out.file = open_memstream(&out.data, &out.size);
  return out.file != nullptr;
}

void close_memory_output(MemoryOutput &out) {
  if (out.file) std::fclose(out.file);
  out.file = nullptr;
}

void free_memory_output(MemoryOutput &out) {
  close_memory_output(out);
  std::free(out.data);
  out.data = nullptr;
  out.size = 0;
}

}  // namespace quartet
