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
      pack_table(list + next, nsymbols, value_bits, values_per_word, &family.table[set][wl]);
      next += nsymbols;
    }
  }
  return family;
}

}  // namespace

const PackedCodeFamily& packed_code_tables() { return built_once<PackedCodeFamily, pack_family>(); }

}  // namespace quartet
