// The first bytes of a pipe, looked at without taking them out of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quartet {

inline constexpr size_t STREAM_PEEK_BYTES = 65536;

// Copies up to STREAM_PEEK_BYTES of what `fd` holds into `head`, leaving them
// to be read. A writer may still be on its way: while `enough` says no, looks
// again a few times. False when `fd` is not a pipe.
bool peek_stream(int fd, std::vector<uint8_t>& head,
                 bool (*enough)(const uint8_t* bytes, size_t size));

// Reads and drops `count` bytes.
bool skip_stream_bytes(int fd, uint64_t count);

}  // namespace quartet
