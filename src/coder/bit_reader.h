// Reads fields most significant bit first at a running bit position.
#pragma once

#include <cstdint>

namespace quartet {

// Reads count (0..32) bits at *position into *value and advances the position.
inline void read_bits(int32_t count, const uint8_t* data, int32_t* position, uint32_t* value) {
  uint32_t v = 0;
  int32_t p = *position;
  for (int32_t i = 0; i < count; ++i, ++p) {
    v = (v << 1) | ((data[p >> 3] >> (7 - (p & 7))) & 1u);
  }
  *value = v;
  *position = p;
}

// The same for the parser's fields of up to 8 bits, in one step: reads count
// (0..8) bits at *position and advances it. Touches the byte of the position
// and the one after it, so the data must reach one byte further.
inline int32_t take_bits(const uint8_t* data, int32_t* position, int32_t count) {
  const int32_t p = *position;
  const uint32_t pair = (static_cast<uint32_t>(data[p >> 3]) << 8) | data[(p >> 3) + 1];
  *position = p + count;
  return static_cast<int32_t>((pair >> (16 - (p & 7) - count)) & ((1u << count) - 1u));
}

}  // namespace quartet
