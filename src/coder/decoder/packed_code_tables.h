// The code tables of quantised values in the decoder's own form: one lookup
// on the next L bits gives the code length and the values at once.
#pragma once

#include <cstdint>

#include "huff/pack.h"

namespace quartet {

inline constexpr int32_t PACKED_LOOKUP_SIZE = 256;  // 2^L for the longest L, 8

// The same codes several words per lookup: the entry of a RUN_LOOKUP_BITS-bit
// pattern holds the words it begins with, as many as end within it and give
// at most RUN_VALUES values. Bits 0..4 the bits they take, bits 5..7 the
// values they give (0: no code word begins so), then one signed byte per
// value, the first lowest.
inline constexpr int32_t RUN_LOOKUP_BITS = 12;
inline constexpr int32_t RUN_VALUES = 4;
inline constexpr int32_t RUN_VALUE_BITS = 6;  // -31..31, the widest word length's values

inline int32_t run_bits(uint32_t entry) { return static_cast<int32_t>(entry & 15); }
inline int32_t run_values(uint32_t entry) { return static_cast<int32_t>((entry >> 4) & 7); }
inline int32_t run_value(uint32_t entry, int32_t k) {
  return static_cast<int32_t>(entry << (32 - 8 - RUN_VALUE_BITS * (k + 1))) >>
         (32 - RUN_VALUE_BITS);
}

// Entry for an L-bit pattern: bits 0..3 the length of the code word it begins
// (0: no code word begins so), bits 8..15 the second value of a two-value
// word, bits 16..31 the (first) value, sign-extended.
struct PackedCodeTable {
  int32_t max_len;          // L: 1..8, or 0 for a word length without codes
  int32_t values_per_word;  // 2 for word length 1, else 1
  int32_t entry[PACKED_LOOKUP_SIZE];
  uint32_t run[1 << RUN_LOOKUP_BITS];
};

// The entry of a symbol of the code-table layout (value_bits per value,
// values_per_word values, the first in the upper bits) with code length len.
inline int32_t pack_code_entry(int32_t symbol, int32_t len, int32_t value_bits,
                               int32_t values_per_word) {
  const int32_t shift = values_per_word == 2 ? value_bits : 0;
  const auto first = static_cast<uint32_t>(unpack_field(symbol, shift, value_bits));
  const auto second =
      values_per_word == 2 ? static_cast<uint32_t>(unpack_field(symbol, 0, value_bits)) : 0u;
  return static_cast<int32_t>((first << 16) | ((second & 0xFFu) << 8) | static_cast<uint32_t>(len));
}

inline int32_t packed_code_length(int32_t entry) { return entry & 15; }
inline int32_t packed_first_value(int32_t entry) { return entry >> 16; }
inline int32_t packed_second_value(int32_t entry) { return static_cast<int8_t>(entry >> 8); }

// The tables by table set (0 variable-length, 1 fixed-length) and word length
// 1..7, built from the static code books once per process; the configuration's
// spectral and tonal tables hold the same codes. Word length 0 has no codes.
struct PackedCodeFamily {
  PackedCodeTable table[2][8];
};

const PackedCodeFamily& packed_code_tables();

}  // namespace quartet
