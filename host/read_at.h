// Reading from a given place in a file, without moving its position.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace quartet {

// Reads exactly `n` bytes at `at`; false at the end of the file or on an error.
bool read_at(int fd, off_t at, void* into, size_t n);

}  // namespace quartet
