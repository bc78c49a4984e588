#include "encoder/bit_writer.h"

#include <cassert>

#include "huff/pack.h"
#include "result.h"

namespace quartet {

void put_bits(uint32_t value, int32_t width, uint8_t* out, int32_t* position) {
  int32_t p = *position;
  for (int32_t i = width - 1; i >= 0; --i, ++p) {
    const int32_t r = p & 7;
    const uint32_t bit = (value >> i) & 1u;
    // Keep the r leading bits, set this one, clear everything after it.
    const uint32_t kept = out[p >> 3] & (0xFFu << (8 - r));
    out[p >> 3] = static_cast<uint8_t>(kept | (bit << (7 - r)));
  }
  *position = p;
}

void write_field(BitWriter* writer, uint32_t value, int32_t width) {
  if (writer->overflow != 0 || writer->position > writer->limit - width) {
    writer->overflow = 1;
    return;
  }
  put_bits(value, width, writer->out, &writer->position);
}

namespace {

constexpr int32_t MAX_GROUP_SYMBOLS = 8;

int32_t write_symbol(const CodeTable* table, int32_t symbol, BitWriter* writer) {
  const CodeWord word = table->codes[symbol];
  if (word.len <= 0) return RC_FAIL;
  write_field(writer, static_cast<uint32_t>(word.code), word.len);
  return 0;
}

// Groups of npacks code words behind a flag bit that is 0 when the whole group is symbol 0.
int32_t write_grouped_words(const CodeTable* table, const int32_t* values, int32_t count,
                            BitWriter* writer) {
  assert(table->npacks <= MAX_GROUP_SYMBOLS && "npacks <= 8");
  const int32_t per_word = table->values_per_word;
  const int32_t words = (count + per_word - 1) / per_word;
  int32_t symbols[MAX_GROUP_SYMBOLS];
  for (int32_t first = 0; first < words; first += table->npacks) {
    const int32_t n = words - first < table->npacks ? words - first : table->npacks;
    int32_t any = 0;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t v = (first + k) * per_word;
      const int32_t in_word = count - v < per_word ? count - v : per_word;
      symbols[k] = pack_values(values + v, in_word, table->value_bits);
      any |= symbols[k];
    }
    write_field(writer, any != 0 ? 1u : 0u, 1);
    if (any == 0) continue;
    for (int32_t k = 0; k < n; ++k) {
      if (write_symbol(table, symbols[k], writer) == RC_FAIL) return RC_FAIL;
    }
  }
  return 0;
}

}  // namespace

int32_t write_code_words(const CodeTable* table, const int32_t* values, int32_t count,
                         BitWriter* writer) {
  if (table == nullptr || table->codes == nullptr || table->npacks < 1) return RC_FAIL;
  if (table->npacks > 1) return write_grouped_words(table, values, count, writer);
  const int32_t per_word = table->values_per_word;
  for (int32_t i = 0; i < count; i += per_word) {
    const int32_t n = count - i < per_word ? count - i : per_word;
    if (write_symbol(table, pack_values(values + i, n, table->value_bits), writer) == RC_FAIL) {
      return RC_FAIL;
    }
  }
  return 0;
}

}  // namespace quartet
