// stdio streams over memory, so that the coded-file reader and writer serve
// bytes objects as they serve files.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

namespace quartet {

// Reads `size` bytes at `data`; null when the stream cannot be made.
FILE* open_bytes(const void* data, size_t size);

// An anonymous file in memory with a descriptor of its own, so that the
// writer can seek back and complete the header as in a file on disk.
FILE* open_memory_file();

// The whole contents of the stream; false on a read error.
bool read_back(FILE* file, std::vector<char>& out);

}  // namespace quartet
