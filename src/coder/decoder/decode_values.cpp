#include "decoder/decode_values.h"

#include "huff/pack.h"
#include "result.h"

namespace quartet {

namespace {

// The bits ahead of the read position: `avail` of them, right-aligned in
// `bits`; one byte is taken in whenever a lookup needs more.
struct CodeWindow {
  const uint8_t* next;
  uint32_t bits;
  int32_t avail;
};

CodeWindow open_window(const uint8_t* data, int32_t position) {
  const uint8_t* first = data + (position >> 3);
  const int32_t skip = position & 7;
  return {first + 1, first[0] & (0xFFu >> skip), 8 - skip};
}

int32_t window_position(const CodeWindow& w, const uint8_t* data) {
  return static_cast<int32_t>(w.next - data) * 8 - w.avail;
}

// The symbol of the next code word, consumed; -1 when no word begins there.
inline int32_t next_symbol(CodeWindow& w, const CodeTable& table) {
  if (w.avail < table.max_len) {
    w.bits = ((w.bits << 8) | *w.next++) & 0xFFFFu;
    w.avail += 8;
  }
  const uint32_t index = (w.bits >> (w.avail - table.max_len)) & ((1u << table.max_len) - 1u);
  const int32_t symbol = table.lookup[index];
  if (symbol >= 0) w.avail -= table.codes[symbol].len;
  return symbol;
}

}  // namespace

int32_t decode_values(const CodeTable* table, int32_t* out, int32_t count, const uint8_t* data,
                      int32_t* position) {
  if (table->lookup == nullptr || table->max_len < 1 || table->max_len > 8) return RC_FAIL;
  const int32_t width = table->value_bits;
  CodeWindow w = open_window(data, *position);
  if (table->values_per_word == 2) {
    for (int32_t i = 0; i < count; i += 2) {
      const int32_t symbol = next_symbol(w, *table);
      if (symbol < 0) return RC_FAIL;
      out[i] = unpack_field(symbol, width, width);
      if (i + 1 < count) out[i + 1] = unpack_field(symbol, 0, width);
    }
  } else {
    for (int32_t i = 0; i < count; ++i) {
      const int32_t symbol = next_symbol(w, *table);
      if (symbol < 0) return RC_FAIL;
      out[i] = unpack_field(symbol, 0, width);
    }
  }
  const int32_t end = window_position(w, data);
  const int32_t consumed = end - *position;
  *position = end;
  return consumed;
}

}  // namespace quartet
