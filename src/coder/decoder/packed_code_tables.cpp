#include "decoder/packed_code_tables.h"

#include "built_once.h"
#include "huff/code_table.h"
#include "tables.h"

namespace quartet {

namespace {

constexpr int32_t TABLE_SETS = 2;
constexpr int32_t WORD_LENGTHS = 8;

// Every pattern of L bits that begins with a code word gets that word's entry.
void pack_table(const CodeWord* codes, int32_t nsymbols, int32_t value_bits,
                int32_t values_per_word, PackedCodeTable* table) {
  table->values_per_word = values_per_word;
  table->max_len = 0;
  for (int32_t s = 0; s < nsymbols; ++s) {
    if (codes[s].len > table->max_len) table->max_len = codes[s].len;
  }
  for (int32_t s = 0; s < nsymbols; ++s) {
    const CodeWord word = codes[s];
    if (word.len <= 0) continue;
    const int32_t spread = 1 << (table->max_len - word.len);
    const int32_t entry = pack_code_entry(s, word.len, value_bits, values_per_word);
    for (int32_t i = 0; i < spread; ++i) table->entry[word.code * spread + i] = entry;
  }
}

// The words at the start of a RUN_LOOKUP_BITS-bit pattern, each looked up
// with the bits after the pattern taken as zeros: a word of a prefix code
// that ends within the pattern is the same whatever follows.
uint32_t run_entry(const PackedCodeTable& table, uint32_t pattern) {
  constexpr uint32_t FIELD = (1u << RUN_VALUE_BITS) - 1u;
  uint32_t entry = 0;
  int32_t used = 0;
  int32_t values = 0;
  while (values + table.values_per_word <= RUN_VALUES) {
    const uint32_t ahead = (pattern << used) & ((1u << RUN_LOOKUP_BITS) - 1u);
    const int32_t word = table.entry[ahead >> (RUN_LOOKUP_BITS - table.max_len)];
    const int32_t len = packed_code_length(word);
    if (len == 0 || used + len > RUN_LOOKUP_BITS) break;
    const int32_t first = packed_first_value(word);
    entry |= (static_cast<uint32_t>(first) & FIELD) << (8 + RUN_VALUE_BITS * values++);
    if (table.values_per_word == 2) {
      const int32_t second = packed_second_value(word);
      entry |= (static_cast<uint32_t>(second) & FIELD) << (8 + RUN_VALUE_BITS * values++);
    }
    used += len;
  }
  return entry | static_cast<uint32_t>(values) << 4 | static_cast<uint32_t>(used);
}

// The static code books list the symbols of word lengths 1..7 one after another.
PackedCodeFamily pack_family() {
  PackedCodeFamily family{};
  for (int32_t set = 0; set < TABLE_SETS; ++set) {
    const CodeWord* list = static_code_list(set);
    int32_t next = 0;
    for (int32_t wl = 1; wl < WORD_LENGTHS; ++wl) {
      const int32_t value_bits = WL_BITS[wl];
      const int32_t values_per_word = VALUES_PER_WORD[wl];
      const int32_t nsymbols = 1 << (value_bits * values_per_word);
      PackedCodeTable& table = family.table[set][wl];
      pack_table(list + next, nsymbols, value_bits, values_per_word, &table);
      if (table.max_len > 0)
        for (uint32_t p = 0; p < (1u << RUN_LOOKUP_BITS); ++p) table.run[p] = run_entry(table, p);
      next += nsymbols;
    }
  }
  return family;
}

}  // namespace

const PackedCodeFamily& packed_code_tables() { return built_once<PackedCodeFamily, pack_family>(); }

}  // namespace quartet
