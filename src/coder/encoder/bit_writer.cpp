#include "encoder/bit_writer.h"

#include <cassert>

#include "huff/pack.h"
#include "result.h"

namespace quartet {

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

// Code words gather in a register and leave it four bytes at a time, with the
// bounds and results of writing each one as a field. PER_WORD is the table's
// values per word when known here, else 0.
template <int32_t PER_WORD>
int32_t write_words(const CodeTable* table, const int32_t* values, int32_t count,
                    BitWriter* writer) {
  const int32_t per_word = PER_WORD != 0 ? PER_WORD : table->values_per_word;
  const int32_t value_bits = table->value_bits;
  const CodeWord* codes = table->codes;
  const int32_t start = writer->position;
  uint8_t* byte = writer->out + (start >> 3);
  int32_t pending = start & 7;  // bits in acc not yet stored, fewer than 32 between words
  uint64_t acc = pending != 0 ? static_cast<uint64_t>(byte[0] >> (8 - pending)) : 0;
  int32_t position = start;
  int32_t result = 0;
  for (int32_t i = 0; i < count; i += per_word) {
    const int32_t n = count - i < per_word ? count - i : per_word;
    const CodeWord word = codes[pack_values(values + i, n, value_bits)];
    if (word.len <= 0) {
      result = RC_FAIL;
      break;
    }
    if (writer->overflow != 0 || position > writer->limit - word.len) {
      writer->overflow = 1;
      continue;
    }
    acc = (acc << word.len) | (static_cast<uint64_t>(static_cast<uint32_t>(word.code)) &
                               ((uint64_t{1} << word.len) - 1));
    pending += word.len;
    position += word.len;
    if (pending >= 32) {
      pending -= 32;
      const uint32_t full = static_cast<uint32_t>(acc >> pending);
      byte[0] = static_cast<uint8_t>(full >> 24);
      byte[1] = static_cast<uint8_t>(full >> 16);
      byte[2] = static_cast<uint8_t>(full >> 8);
      byte[3] = static_cast<uint8_t>(full);
      byte += 4;
    }
  }
  if (position != start) {
    for (; pending >= 8; ++byte) {
      pending -= 8;
      *byte = static_cast<uint8_t>(acc >> pending);
    }
    // The last byte touched keeps its value bits and is cleared after them.
    if (pending != 0) *byte = static_cast<uint8_t>(acc << (8 - pending));
  }
  writer->position = position;
  return result;
}

}  // namespace

int32_t write_code_words(const CodeTable* table, const int32_t* values, int32_t count,
                         BitWriter* writer) {
  if (table == nullptr || table->codes == nullptr || table->npacks < 1) return RC_FAIL;
  if (table->npacks > 1) return write_grouped_words(table, values, count, writer);
  switch (table->values_per_word) {
    case 1:
      return write_words<1>(table, values, count, writer);
    case 2:
      return write_words<2>(table, values, count, writer);
    default:
      return write_words<0>(table, values, count, writer);
  }
}

}  // namespace quartet
