// The two static code books: set 0 variable-length prefix codes, set 1
// fixed-length codes, each 160 entries (word lengths 1..7, symbols in order).
#include <array>

#include "huff/code_table.h"
#include "tables.h"

namespace quartet {

namespace {

// Start of each word length's symbols in the list. build_code_tables reads the list consecutively,
// so these must equal the running sum of the symbol counts: 16 + 8 + 8 + 16 + 16 + 32 + 64 = 160.
constexpr int32_t FIRST_ENTRY[8] = {0, 0, 16, 24, 32, 48, 64, 96};

// Codes of nonzero magnitudes are even, which leaves the last bit free for the sign.
struct MagnitudeCode {
  int32_t code;
  int32_t len;
};

// Code of +m for m = 0..largest; -m takes the same length and code + 1.
constexpr MagnitudeCode WL2[] = {{0, 1}, {4, 3}, {6, 3}};
// These lengths fill the code space exactly, 1/2 + 2/8 + 4/16 = 1, so no code can be added or
// shortened without breaking the prefix property.
constexpr MagnitudeCode WL3[] = {{0, 1}, {4, 3}, {12, 4}, {14, 4}};
constexpr MagnitudeCode WL4[] = {{0, 1}, {4, 3}, {12, 4}, {28, 5}, {30, 5}};
constexpr MagnitudeCode WL5[] = {{0, 2},  {2, 3},  {8, 4},  {10, 4},
                                 {28, 5}, {60, 6}, {62, 6}, {12, 4}};
constexpr MagnitudeCode WL6[] = {{0, 3},   {2, 4},   {4, 4},   {6, 4},  {20, 5}, {22, 5},
                                 {24, 5},  {52, 6},  {54, 6},  {56, 6}, {58, 6}, {120, 7},
                                 {122, 7}, {124, 7}, {126, 7}, {8, 4}};
// The last entry leaves the order of lengths: +31 is 0010 and -31 is 0011, shorter than the codes
// of 1 to 30.
constexpr MagnitudeCode WL7[] = {
    {0, 3},   {8, 5},   {10, 5},  {12, 5},  {14, 5},  {16, 5},  {36, 6},  {38, 6},
    {40, 6},  {42, 6},  {44, 6},  {46, 6},  {48, 6},  {50, 6},  {104, 7}, {106, 7},
    {108, 7}, {110, 7}, {112, 7}, {114, 7}, {116, 7}, {236, 8}, {238, 8}, {240, 8},
    {242, 8}, {244, 8}, {246, 8}, {248, 8}, {250, 8}, {252, 8}, {254, 8}, {2, 4}};

// A symbol is the value's two's complement pattern, so -m sits m places before the end of the
// range. For word length 3 (base 24, 8 patterns) +1 goes to entry 25 as 100 and -1 to entry 31 as
// 101. Entry 28, the pattern of -4, is not written and keeps len 0. codes must hold WL_MAX[wl] + 1
// entries.
constexpr void put_signed_codes(std::array<CodeWord, CODE_LIST_ENTRIES>& list, int32_t wl,
                                const MagnitudeCode* codes) {
  const int32_t base = FIRST_ENTRY[wl];
  const int32_t patterns = 1 << WL_BITS[wl];
  list[base] = {codes[0].code, codes[0].len};
  for (int32_t m = 1; m <= WL_MAX[wl]; ++m) {
    list[base + m] = {codes[m].code, codes[m].len};
    list[base + patterns - m] = {codes[m].code + 1, codes[m].len};
  }
}

// Pairs of wl 1: symbol = (first & 3) * 4 + (second & 3); pattern 2 (-2) is invalid.
constexpr void put_pair_codes(std::array<CodeWord, CODE_LIST_ENTRIES>& list) {
  // Entries 2, 6, 8 to 11 and 14 contain a -2 and keep len 0.
  list[0] = {0, 1};    // (0, 0)
  list[1] = {4, 3};    // (0, +1)
  list[3] = {5, 3};    // (0, -1)
  list[4] = {12, 4};   // (+1, 0)
  list[5] = {28, 5};   // (+1, +1)
  list[7] = {29, 5};   // (+1, -1)
  list[12] = {13, 4};  // (-1, 0)
  list[13] = {30, 5};  // (-1, +1)
  list[15] = {31, 5};  // (-1, -1)
}

constexpr std::array<CodeWord, CODE_LIST_ENTRIES> build_variable_length_list() {
  std::array<CodeWord, CODE_LIST_ENTRIES> list{};
  put_pair_codes(list);
  put_signed_codes(list, 2, WL2);
  put_signed_codes(list, 3, WL3);
  put_signed_codes(list, 4, WL4);
  put_signed_codes(list, 5, WL5);
  put_signed_codes(list, 6, WL6);
  put_signed_codes(list, 7, WL7);
  return list;
}

// Reads the pattern as two's complement: with 4 bits and largest 7, pattern 9 is -7 and valid,
// while 8 is -8 and is refused.
constexpr bool valid_value(int32_t pattern, int32_t bits, int32_t largest) {
  const int32_t value = pattern >= (1 << (bits - 1)) ? pattern - (1 << bits) : pattern;
  return value >= -largest && value <= largest;
}

// The symbol itself in value_bits x values_per_word bits, for valid symbols.
constexpr std::array<CodeWord, CODE_LIST_ENTRIES> build_fixed_length_list() {
  std::array<CodeWord, CODE_LIST_ENTRIES> list{};
  // Word length 1 is handled apart because its symbol holds two values: 13 is 1101, the pair (-1,
  // +1).
  for (int32_t s = 0; s < 16; ++s) {
    if (valid_value(s >> 2, 2, 1) && valid_value(s & 3, 2, 1)) list[s] = {s, 4};
  }
  for (int32_t wl = 2; wl <= 7; ++wl) {
    const int32_t bits = WL_BITS[wl];
    for (int32_t s = 0; s < (1 << bits); ++s) {
      if (valid_value(s, bits, WL_MAX[wl])) list[FIRST_ENTRY[wl] + s] = {s, bits};
    }
  }
  return list;
}

// Both lists are computed at compile time, where an index outside the array would stop the build.
constexpr std::array<CodeWord, CODE_LIST_ENTRIES> VARIABLE_LENGTH_LIST =
    build_variable_length_list();
constexpr std::array<CodeWord, CODE_LIST_ENTRIES> FIXED_LENGTH_LIST = build_fixed_length_list();

}  // namespace

// Any set other than 0 gives the fixed-length list. The storage is static and must not be freed.
const CodeWord* static_code_list(int32_t table_set) {
  return table_set == 0 ? VARIABLE_LENGTH_LIST.data() : FIXED_LENGTH_LIST.data();
}

}  // namespace quartet
