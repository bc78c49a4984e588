// The "ds64" chunk of an RF64 file: the 64-bit sizes that stand for 32-bit
// fields of 0xFFFFFFFF.
#pragma once

#include <cstdint>
#include <cstring>

#include "little_endian.h"

namespace quartet {

// RIFF size, data size, sample count (u64 each), table length (u32).
inline constexpr uint32_t DS64_BODY_BYTES = 28;
inline constexpr uint32_t DS64_CHUNK_BYTES = 8 + DS64_BODY_BYTES;

// Writes the chunk, without a table, at `p` (DS64_CHUNK_BYTES bytes).
inline void put_ds64_chunk(uint8_t* p, uint64_t riff_bytes, uint64_t data_bytes,
                           uint64_t sample_frames) {
  std::memcpy(p, "ds64", 4);
  put_u32(p + 4, DS64_BODY_BYTES);
  put_u64(p + 8, riff_bytes);
  put_u64(p + 16, data_bytes);
  put_u64(p + 24, sample_frames);
  put_u32(p + 32, 0);
}

}  // namespace quartet
