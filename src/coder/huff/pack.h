// Packing of quantised values into code-table symbols and back.
#pragma once

#include <cassert>
#include <cstdint>

namespace quartet {

// Concatenates the low `width` bits of each value, first value most significant.
inline int32_t pack_values(const int32_t* values, int32_t count, int32_t width) {
  assert(width <= 8 && "wl <= 8");
  const int32_t mask = (1 << width) - 1;
  int32_t result = 0;
  for (int32_t i = 0; i < count; ++i) result = (result << width) | (values[i] & mask);
  return result;
}

// Sign-extends the width-bit field of a symbol that starts `shift` bits up.
inline int32_t unpack_field(int32_t symbol, int32_t shift, int32_t width) {
  const int32_t field = (symbol >> shift) & ((1 << width) - 1);
  const int32_t sign = 1 << (width - 1);
  return (field ^ sign) - sign;
}

}  // namespace quartet
