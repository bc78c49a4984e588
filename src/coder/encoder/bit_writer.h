// Appending bit fields and code words to a channel's data, most significant bit first.
#pragma once

#include <cstdint>

#include "huff/code_table.h"

namespace quartet {

// Writes the low `width` bits of value at *position and advances it. Byte
// position/8 keeps its bits before the position; the bits after the value in
// the last byte touched are cleared; later bytes are left alone.
void put_bits(uint32_t value, int32_t width, uint8_t* out, int32_t* position);

// A channel's output with a bound: fields that would pass `limit` bits are not
// written and set `overflow`, so a miscounted channel can never write beyond
// the room it was given.
struct BitWriter {
  uint8_t* out;
  int32_t position;
  int32_t limit;
  int32_t overflow;
};

void write_field(BitWriter* writer, uint32_t value, int32_t width);

// Writes the code words of `count` values with the table. 0, or RC_FAIL when
// the table is missing, its npacks is below 1, or a value has no code word.
int32_t write_code_words(const CodeTable* table, const int32_t* values, int32_t count,
                         BitWriter* writer);

}  // namespace quartet
