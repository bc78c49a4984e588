/*
 * Checks the code tables from construction to release, along with the packing of values into
 * symbols that they rest on. The fixture builds the config tables and then the code tables, and
 * the tests read both through the config. Values are packed as two's complement fields into a
 * symbol; codes maps a symbol to its word, and lookup maps the next max_len bits back to the
 * symbol, or to -1 where no word fits. The last test builds tables on its own to make the
 * construction fail part way.
 */
#include "huff/code_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec_config.h"
#include "huff/pack.h"
#include "memory.h"
#include "result.h"
#include "tables.h"

namespace quartet {
namespace {

class CodeTables : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(build_config_tables(&config_), 0);
    ASSERT_EQ(init_code_tables(&config_), 0);
  }
  void TearDown() override { free_all_code_tables(&config_); }
  const CodeTable& spectral(int set, int wl) const { return config_.spectral_tables[set][wl]; }
  CodecConfig config_{};
};

TEST_F(CodeTables, EveryValidSymbolDecodesToItselfWithItsLength) {
  const int32_t max_len[2][8] = {{0, 5, 3, 4, 5, 6, 7, 8}, {0, 4, 3, 3, 4, 4, 5, 6}};
  const int32_t lookup_size[2][8] = {{0, 32, 8, 16, 32, 64, 128, 256},
                                     {0, 16, 8, 8, 16, 16, 32, 64}};
  for (int set = 0; set < 2; ++set) {
    for (int wl = 1; wl <= 7; ++wl) {
      const CodeTable& t = spectral(set, wl);
      EXPECT_EQ(t.max_len, max_len[set][wl]) << set << "/" << wl;
      EXPECT_EQ(t.lookup_size, lookup_size[set][wl]);
      EXPECT_EQ(t.npacks, 1);
      for (int s = 0; s < t.nsymbols; ++s) {
        const CodeWord w = t.codes[s];
        // Length 0 marks a symbol without a code, which has no place in the lookup.
        if (w.len == 0) continue;
        // Aligns the word to the top of the lookup index. A 4-bit word in a table with max_len 8
        // is shifted by 4 and leads 16 entries, of which the first is checked.
        const int32_t index = w.code << (t.max_len - w.len);
        EXPECT_EQ(t.lookup[index], s) << "set " << set << " wl " << wl << " symbol " << s;
        EXPECT_EQ(t.codes[t.lookup[index]].len, w.len);
      }
      // Both families hold the same codes.
      const CodeTable& tonal = config_.tonal_tables[set][wl];
      ASSERT_EQ(tonal.nsymbols, t.nsymbols);
      for (int s = 0; s < t.nsymbols; ++s) EXPECT_EQ(tonal.codes[s].code, t.codes[s].code);
    }
  }
}

TEST_F(CodeTables, VariableLengthSetIsCompleteAndFixedSetRejectsInvalidPatterns) {
  for (int wl = 1; wl <= 7; ++wl) {
    const CodeTable& t = spectral(0, wl);
    for (int i = 0; i < t.lookup_size; ++i) ASSERT_NE(t.lookup[i], -1) << wl << " " << i;
  }
  // The most negative pattern of each width has no code in set 1.
  const int32_t most_negative[8] = {0, 0, 4, 4, 8, 8, 16, 32};
  // In this set the lookup index is the bit pattern itself: 4 is -4 in three bits at wl 2, and 32
  // is -32 in six bits at wl 7.
  for (int wl = 2; wl <= 7; ++wl) EXPECT_EQ(spectral(1, wl).lookup[most_negative[wl]], -1) << wl;
  // wl 1: every pair that contains -2 (pattern 2).
  const CodeTable& pairs = spectral(1, 1);
  for (int s = 0; s < 16; ++s) {
    // The upper two bits hold the first value and the lower two the second. Symbol 9 is binary 10
    // 01, the pair -2 and 1, and so has no code.
    const bool has_minus_two = (s >> 2) == 2 || (s & 3) == 2;
    EXPECT_EQ(pairs.lookup[s] == -1, has_minus_two) << s;
  }
}

TEST_F(CodeTables, SignedCodesOfTheVariableLengthSet) {
  // -2 at wl 3 is 13/4; largest magnitudes of wl 5..7 have short codes.
  EXPECT_EQ(spectral(0, 3).codes[8 - 2].code, 13);
  EXPECT_EQ(spectral(0, 3).codes[8 - 2].len, 4);
  // Negative values index the table by their two's complement pattern: -7 in four bits is 16 - 7 =
  // 9.
  EXPECT_EQ(spectral(0, 5).codes[16 - 7].code, 13);
  EXPECT_EQ(spectral(0, 6).codes[15].code, 8);
  EXPECT_EQ(spectral(0, 6).codes[32 - 15].code, 9);
  EXPECT_EQ(spectral(0, 7).codes[31].len, 4);
  EXPECT_EQ(spectral(0, 7).codes[64 - 31].code, 3);
}

TEST_F(CodeTables, CountingExamples) {
  const int32_t pair[] = {1, -1};
  // The first value takes the high bits: 1 is 01 and -1 is 11, together 0111, or 7.
  EXPECT_EQ(pack_values(pair, 2, 2), 7);
  EXPECT_EQ(count_code_bits(&spectral(0, 1), pair, 2), 5);
  EXPECT_EQ(count_code_bits(&spectral(1, 1), pair, 2), 4);

  const std::vector<int32_t> zeros(8, 0);
  // Eight values make four pairs at wl 1. A pair of zeros costs 1 bit in the variable-length set
  // and 4 bits in the fixed one, hence 4 and 16.
  EXPECT_EQ(count_code_bits(&spectral(0, 1), zeros.data(), 8), 4);
  EXPECT_EQ(count_code_bits(&spectral(1, 1), zeros.data(), 8), 16);

  const std::vector<int32_t> loud(16, 31);
  // At wl 7 each value has its own word: 16 words of 4 bits make 64, and 16 of 6 bits make 96.
  EXPECT_EQ(count_code_bits(&spectral(0, 7), loud.data(), 16), 64);
  EXPECT_EQ(count_code_bits(&spectral(1, 7), loud.data(), 16), 96);

  CodeTable no_packs = spectral(0, 2);
  no_packs.npacks = 0;
  EXPECT_EQ(count_code_bits(&no_packs, zeros.data(), 8), -1);
}

TEST(Packing, LoneValueLandsInLowBitsAndFieldsSignExtend) {
  const int32_t lone[] = {-1};
  EXPECT_EQ(pack_values(lone, 1, 2), 3);
  const int32_t value[] = {-31};
  const int32_t symbol = pack_values(value, 1, 6);
  // -31 in six bits is 64 - 31 = 33.
  EXPECT_EQ(symbol, 33);
  EXPECT_EQ(unpack_field(symbol, 0, 6), -31);
  // 7 is binary 01 11. The field at bit 2 is 01, or 1, while the one at bit 0 is 11, which
  // sign-extends to -1.
  EXPECT_EQ(unpack_field(7, 2, 2), 1);
  EXPECT_EQ(unpack_field(7, 0, 2), -1);
  EXPECT_EQ(int_pow(4, 2), 16);
  EXPECT_EQ(int_pow(8, 0), 1);
  EXPECT_EQ(int_pow(8, -1), 1);
}

TEST(CodeTablesBuild, FailureHalfWayLeavesReleasableTables) {
  CodecConfig config{};
  ASSERT_EQ(build_config_tables(&config), 0);
  const int32_t per_word[8] = {0, 2, 1, 1, 1, 1, 1, 1};
  for (uint64_t fail_at = 1; fail_at <= 14; ++fail_at) {
    // Zeroed anew in each round, so entries the build never reached are null when they are
    // released.
    CodeTable tables[8] = {};
    mem_fail_after(fail_at);
    EXPECT_EQ(build_code_tables(1, 7, static_code_list(0), config.wl_bits, per_word, tables),
              RC_FAIL);
    // Ends the forced failure before the release and the next round.
    mem_fail_after(0);
    free_code_tables(1, 7, tables);  // the leak checker of the sanitizer run holds this
    for (const CodeTable& t : tables) EXPECT_EQ(t.codes, nullptr);
  }
}

}  // namespace
}  // namespace quartet
