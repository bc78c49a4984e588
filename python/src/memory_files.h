// stdio streams over memory, so that the coded-file reader and writer serve
// bytes objects as they serve files.
#pragma once

#include <cstddef>
#include <cstdio>

namespace quartet {

// Reads `size` bytes at `data`; null when the stream cannot be made.
FILE *open_bytes(const void *data, size_t size);

struct MemoryOutput {
  FILE *file = nullptr;
  char *data = nullptr;  // valid after close_memory_output flushed the stream
  size_t size = 0;
};

bool open_memory_output(MemoryOutput &out);
void close_memory_output(MemoryOutput &out);
void free_memory_output(MemoryOutput &out);

}  // namespace quartet
