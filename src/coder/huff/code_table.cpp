/*
 * Expands the static code lists into one table per word length and prices quantised values with
 * them. Each table maps symbols to code words for encoding and, through its lookup, leading bits
 * back to symbols for decoding. The spectral and tonal families of a configuration are filled from
 * the same lists but own separate copies. init_code_tables must succeed before bits are counted,
 * and free_all_code_tables releases both families.
 */
#include "huff/code_table.h"

#include "codec_config.h"
#include "huff/pack.h"
#include "memory.h"
#include "result.h"

namespace quartet {

namespace {
// Every table of the format has npacks 1 (entry 0 unused).
constexpr int32_t NPACKS[8] = {0, 1, 1, 1, 1, 1, 1, 1};

int32_t build_family(CodeTable (*family)[8], const int32_t* wl_bits) {
  for (int32_t set = 0; set < 2; ++set) {
    if (build_code_tables(1, 7, static_code_list(set), wl_bits, VALUES_PER_WORD, family[set]) ==
        RC_FAIL) {
      return RC_FAIL;
    }
    // Set only once a whole set is built, since count_code_bits takes npacks below 1 as a table
    // not ready for use.
    for (int32_t wl = 1; wl <= 7; ++wl) family[set][wl].npacks = NPACKS[wl];
  }
  return 0;
}

// PER_WORD is the table's values per word when known here, else 0.
template <int32_t PER_WORD>
int32_t count_words(const CodeTable* table, const int32_t* values, int32_t count) {
  const int32_t per_word = PER_WORD != 0 ? PER_WORD : table->values_per_word;
  int32_t bits = 0;
  for (int32_t i = 0; i < count; i += per_word) {
    // The last word may be short: 5 values in pairs make 3 words, the last packed from one value.
    const int32_t n = count - i < per_word ? count - i : per_word;
    // A symbol without a code word has len 0 and adds nothing, so values must already be limited
    // to the word length's range.
    bits += table->codes[pack_values(values + i, n, table->value_bits)].len;
  }
  return bits;
}

}  // namespace

int32_t int_pow(int32_t base, int32_t exponent) {
  int32_t result = 1;
  for (int32_t i = 0; i < exponent; ++i) result *= base;
  return result;
}

int32_t build_code_lookup(CodeTable* table) {
  int32_t max_len = 0;
  for (int32_t s = 0; s < table->nsymbols; ++s) {
    if (table->codes[s].len > max_len) max_len = table->codes[s].len;
  }
  table->max_len = max_len;
  table->lookup_size = 1 << max_len;
  table->lookup = mem_new_zeroed<int32_t>(static_cast<std::size_t>(table->lookup_size));
  if (table->lookup == nullptr) return RC_FAIL;
  // Entries still -1 at the end are bit patterns that begin no code word.
  for (int32_t i = 0; i < table->lookup_size; ++i) table->lookup[i] = -1;
  for (int32_t s = 0; s < table->nsymbols; ++s) {
    const CodeWord word = table->codes[s];
    if (word.len <= 0) continue;
    // A shorter code owns every max_len-bit pattern it begins. With max_len 4, code 100 has spread
    // 2 and fills entries 8 and 9. The prefix property keeps these ranges apart.
    const int32_t spread = 1 << (max_len - word.len);
    for (int32_t i = 0; i < spread; ++i) table->lookup[word.code * spread + i] = s;
  }
  return 0;
}

int32_t build_code_tables(int32_t first_wl, int32_t last_wl, const CodeWord* list,
                          const int32_t* wl_bits, const int32_t* values_per_word,
                          CodeTable* tables) {
  int32_t next = 0;
  for (int32_t wl = first_wl; wl <= last_wl; ++wl) {
    CodeTable* table = &tables[wl];
    table->wl = wl;
    table->value_bits = wl_bits[wl];
    table->values_per_word = values_per_word[wl];
    // Pairs of 2-bit values give 4^2 = 16 symbols.
    table->nsymbols = int_pow(1 << table->value_bits, table->values_per_word);
    if (next + table->nsymbols > CODE_LIST_ENTRIES) return RC_FAIL;
    table->codes = mem_new_zeroed<CodeWord>(static_cast<std::size_t>(table->nsymbols));
    if (table->codes == nullptr) return RC_FAIL;
    // Copied because free_code_tables frees codes, which the static list would not allow.
    for (int32_t s = 0; s < table->nsymbols; ++s) table->codes[s] = list[next + s];
    next += table->nsymbols;
    if (build_code_lookup(table) == RC_FAIL) return RC_FAIL;
  }
  return 0;
}

// Resetting the table also clears npacks, so counting with a freed table returns -1.
void free_code_tables(int32_t first_wl, int32_t last_wl, CodeTable* tables) {
  for (int32_t wl = first_wl; wl <= last_wl; ++wl) {
    mem_free(tables[wl].codes);
    mem_free(tables[wl].lookup);
    tables[wl] = CodeTable{};
  }
}

int32_t init_code_tables(CodecConfig* config) {
  if (build_family(config->spectral_tables, config->wl_bits) == RC_FAIL) return RC_FAIL;
  return build_family(config->tonal_tables, config->wl_bits);
}

// Starts at table 0, which is never built, so the tables must be zeroed before first use.
void free_all_code_tables(CodecConfig* config) {
  for (int32_t set = 0; set < 2; ++set) {
    free_code_tables(0, 7, config->spectral_tables[set]);
    free_code_tables(0, 7, config->tonal_tables[set]);
  }
}

int32_t count_code_bits(const CodeTable* table, const int32_t* values, int32_t count) {
  if (table->npacks < 1) return -1;
  // Fixing the step at compile time for one and two values per word spares those loops the table's
  // field; other sizes read it.
  switch (table->values_per_word) {
    case 1:
      return count_words<1>(table, values, count);
    case 2:
      return count_words<2>(table, values, count);
    default:
      return count_words<0>(table, values, count);
  }
}

}  // namespace quartet
