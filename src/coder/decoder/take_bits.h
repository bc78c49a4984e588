// Fixed-width fields of up to 8 bits, most significant bit first.
#pragma once

#include <cstdint>

namespace quartet {

// Reads count (0..8) bits at *position and advances it. Touches the byte of the
// position and the one after it, so the data must reach one byte further.
inline int32_t take_bits(const uint8_t* data, int32_t* position, int32_t count) {
  const int32_t p = *position;
  const uint32_t pair = (static_cast<uint32_t>(data[p >> 3]) << 8) | data[(p >> 3) + 1];
  *position = p + count;
  return static_cast<int32_t>((pair >> (16 - (p & 7) - count)) & ((1u << count) - 1u));
}

}  // namespace quartet
