// Appending bit fields and code words to a channel's data, most significant bit first.
#pragma once

#include <cstdint>

#include "huff/code_table.h"

namespace quartet {

// Writes the low `width` bits of value at *position and advances it. Byte
// position/8 keeps its bits before the position; the bits after the value in
// the last byte touched are cleared; later bytes are left alone.
inline void put_bits(uint32_t value, int32_t width, uint8_t* out, int32_t* position) {
  if (width <= 0) return;
  const int32_t p = *position;
  uint8_t* first = out + (p >> 3);
  const int32_t r = p & 7;
  const int32_t span = r + width;  // bits from the start of the first byte touched
  const int32_t bytes = (span + 7) >> 3;
  // The r leading bits of the first byte, the value, zeros to the end of the last byte.
  const uint64_t kept = static_cast<uint64_t>(first[0] >> (8 - r));
  const uint64_t field = value & ((uint64_t{1} << width) - 1);
  uint64_t bits = ((kept << width) | field) << (8 * bytes - span);
  for (int32_t i = bytes - 1; i >= 0; --i, bits >>= 8) first[i] = static_cast<uint8_t>(bits);
  *position = p + width;
}

// A channel's output with a bound: fields that would pass `limit` bits are not
// written and set `overflow`, so a miscounted channel can never write beyond
// the room it was given.
struct BitWriter {
  uint8_t* out;
  int32_t position;
  int32_t limit;
  int32_t overflow;
};

inline void write_field(BitWriter* writer, uint32_t value, int32_t width) {
  if (writer->overflow != 0 || writer->position > writer->limit - width) {
    writer->overflow = 1;
    return;
  }
  put_bits(value, width, writer->out, &writer->position);
}

// Writes the code words of `count` values with the table. 0, or RC_FAIL when
// the table is missing, its npacks is below 1, or a value has no code word.
int32_t write_code_words(const CodeTable* table, const int32_t* values, int32_t count,
                         BitWriter* writer);

}  // namespace quartet
