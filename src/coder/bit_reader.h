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

// Convenience form for the parser's fields (at most 6 bits).
inline int32_t read_field(int32_t count, const uint8_t* data, int32_t* position) {
  uint32_t v;
  read_bits(count, data, position, &v);
  return static_cast<int32_t>(v);
}

}  // namespace quartet
