// Code tables of quantised values: building, decode lookup, packing and counting.
#pragma once

#include <cstdint>

namespace quartet {

struct CodecConfig;

struct CodeWord {
  int32_t code;  // right-aligned, sent most significant bit first
  int32_t len;   // 0 when the symbol has no code word
};

struct CodeTable {
  int32_t wl;
  int32_t value_bits;
  int32_t values_per_word;
  int32_t nsymbols;
  int32_t npacks;
  int32_t lookup_size;
  int32_t max_len;
  CodeWord* codes;  // owned, nsymbols entries
  int32_t* lookup;  // owned, lookup_size entries: symbol or -1
};

inline constexpr int32_t CODE_LIST_ENTRIES = 160;

// Values per code word by word length: pairs at word length 1 (entry 0 unused).
inline constexpr int32_t VALUES_PER_WORD[8] = {0, 2, 1, 1, 1, 1, 1, 1};

// The two static code books, 160 entries each (wl 1..7 in order).
const CodeWord* static_code_list(int32_t table_set);

int32_t int_pow(int32_t base, int32_t exponent);
int32_t build_code_lookup(CodeTable* table);
int32_t build_code_tables(int32_t first_wl, int32_t last_wl, const CodeWord* list,
                          const int32_t* wl_bits, const int32_t* values_per_word,
                          CodeTable* tables);
void free_code_tables(int32_t first_wl, int32_t last_wl, CodeTable* tables);
int32_t init_code_tables(CodecConfig* config);
void free_all_code_tables(CodecConfig* config);

// Bits that count values cost as code words of the table, or -1 when npacks < 1.
int32_t count_code_bits(const CodeTable* table, const int32_t* values, int32_t count);

}  // namespace quartet
