// The decoder's packed code tables and their wide-window decoding, held
// against the configuration's code tables and the byte-refilled window.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "decoder/decode_values.h"
#include "decoder/packed_code_tables.h"
#include "huff/pack.h"
#include "result.h"
#include "support/narrow_decode_values.h"
#include "unit/decoder_frames.h"

namespace quartet::test {
namespace {

const PackedCodeTable& packed_code_table(int32_t table_set, int32_t wl) {
  return packed_code_tables().table[table_set][wl];
}

constexpr int32_t WIDE_LOOKAHEAD = 8;  // bytes decode_packed_values may read ahead

// Every L-bit pattern of both families (spectral and tonal) means the same
// code word and values in the packed table.
TEST(PackedCodeTables, AgreeWithEveryConfigurationTable) {
  Decoder d(384, MODE_JOINT);
  ASSERT_TRUE(d.built());
  for (const auto* family : {&d.config().spectral_tables, &d.config().tonal_tables}) {
    for (int32_t set = 0; set < 2; ++set) {
      for (int32_t wl = 1; wl < 8; ++wl) {
        const CodeTable& table = (*family)[set][wl];
        const PackedCodeTable& packed = packed_code_table(set, wl);
        ASSERT_EQ(packed.max_len, table.max_len) << set << " " << wl;
        ASSERT_EQ(packed.values_per_word, table.values_per_word);
        for (int32_t index = 0; index < table.lookup_size; ++index) {
          const int32_t symbol = table.lookup[index];
          const int32_t entry = packed.entry[index];
          if (symbol < 0) {
            EXPECT_EQ(packed_code_length(entry), 0) << set << " " << wl << " " << index;
            continue;
          }
          const int32_t b = table.value_bits;
          EXPECT_EQ(packed_code_length(entry), table.codes[symbol].len);
          if (table.values_per_word == 2) {
            EXPECT_EQ(packed_first_value(entry), unpack_field(symbol, b, b));
            EXPECT_EQ(packed_second_value(entry), unpack_field(symbol, 0, b));
          } else {
            EXPECT_EQ(packed_first_value(entry), unpack_field(symbol, 0, b));
          }
        }
      }
    }
  }
  EXPECT_EQ(packed_code_table(0, 0).max_len, 0);
}

// Random runs of valid code words, at every bit offset and across more than
// one 64-bit load, come back as the byte-refilled window reads them.
TEST(DecodePackedValues, MatchesTheByteWindowOnRandomWords) {
  Decoder d(96, MODE_SEPARATE);
  std::mt19937 rng(11);
  for (int32_t set = 0; set < 2; ++set) {
    for (int32_t wl = 1; wl < 8; ++wl) {
      const CodeTable& table = d.config().spectral_tables[set][wl];
      std::vector<int32_t> symbols;
      for (int32_t s = 0; s < table.nsymbols; ++s) {
        if (table.codes[s].len > 0) symbols.push_back(s);
      }
      for (int32_t offset = 0; offset < 8; ++offset) {
        FieldWriter w;
        w.put(offset, 0x2A);
        const int32_t words = 40;
        for (int32_t i = 0; i < words; ++i) {
          const CodeWord& code = table.codes[symbols[rng() % symbols.size()]];
          w.put(code.len, static_cast<uint32_t>(code.code));
        }
        std::vector<uint8_t> data = w.bytes();
        data.resize(data.size() + WIDE_LOOKAHEAD, 0);
        const int32_t count = words * table.values_per_word - (wl == 1 ? 1 : 0);  // odd end
        std::vector<int32_t> expected(static_cast<std::size_t>(count), 99);
        std::vector<int32_t> actual(static_cast<std::size_t>(count), 99);
        int32_t narrow = offset;
        int32_t wide = offset;
        const int32_t bits = decode_values(&table, expected.data(), count, data.data(), &narrow);
        ASSERT_GT(bits, 0);
        EXPECT_EQ(decode_packed_values(packed_code_table(set, wl), actual.data(), count,
                                       data.data(), &wide),
                  bits)
            << "set " << set << " wl " << wl << " offset " << offset;
        EXPECT_EQ(wide, narrow);
        EXPECT_EQ(actual, expected);
      }
    }
  }
}

// Each run entry holds the words its pattern begins with, as the one-word
// entries read them one after another, as many as end within the pattern and
// fit the entry's values: no fewer, no more.
TEST(PackedCodeTables, RunEntriesAreTheWordsThePatternBegins) {
  for (int32_t set = 0; set < 2; ++set) {
    for (int32_t wl = 1; wl < 8; ++wl) {
      const PackedCodeTable& table = packed_code_table(set, wl);
      const int32_t per_word = table.values_per_word;
      for (uint32_t pattern = 0; pattern < (1u << RUN_LOOKUP_BITS); ++pattern) {
        const uint32_t run = table.run[pattern];
        int32_t used = 0;
        int32_t values = 0;
        for (;;) {
          // The next word, the bits after the pattern taken as zeros.
          const uint32_t ahead = (pattern << used) & ((1u << RUN_LOOKUP_BITS) - 1u);
          const int32_t word = table.entry[ahead >> (RUN_LOOKUP_BITS - table.max_len)];
          const int32_t len = packed_code_length(word);
          if (len == 0 || used + len > RUN_LOOKUP_BITS || values + per_word > RUN_VALUES) break;
          ASSERT_EQ(run_value(run, values), packed_first_value(word))
              << set << " " << wl << " " << pattern;
          if (per_word == 2) {
            ASSERT_EQ(run_value(run, values + 1), packed_second_value(word));
          }
          used += len;
          values += per_word;
        }
        ASSERT_EQ(run_values(run), values) << set << " " << wl << " " << pattern;
        ASSERT_EQ(run_bits(run), used) << set << " " << wl << " " << pattern;
      }
    }
  }
}

// Every count, from fewer values than one run entry gives to whole subbands,
// at every bit offset, with and without a pattern that begins no word among
// them (early, late, in the last values): the packed reader gives the
// byte-refilled window's values, length and rejection.
TEST(DecodePackedValues, MatchesTheByteWindowAtEveryCountAndRejection) {
  Decoder d(96, MODE_SEPARATE);
  std::mt19937 rng(23);
  const int32_t counts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 16, 17, 32, 64, 128};
  for (int32_t set = 0; set < 2; ++set) {
    for (int32_t wl = 1; wl < 8; ++wl) {
      const CodeTable& table = d.config().spectral_tables[set][wl];
      const PackedCodeTable& packed = packed_code_table(set, wl);
      std::vector<int32_t> symbols;
      for (int32_t s = 0; s < table.nsymbols; ++s) {
        if (table.codes[s].len > 0) symbols.push_back(s);
      }
      std::vector<uint32_t> no_word;  // max_len-bit patterns that begin no word
      for (uint32_t p = 0; p < (1u << packed.max_len); ++p) {
        if (packed_code_length(packed.entry[p]) == 0) no_word.push_back(p);
      }
      for (const int32_t count : counts) {
        const int32_t words = (count + table.values_per_word - 1) / table.values_per_word;
        for (int32_t variant = 0; variant < 4; ++variant) {
          // Variant 0 all words valid; 1..3 one word replaced by a pattern that begins none.
          if (variant > 0 && no_word.empty()) continue;
          const int32_t broken = variant == 0   ? -1
                                 : variant == 1 ? 0
                                 : variant == 2 ? words - 1
                                                : static_cast<int32_t>(rng() % words);
          const int32_t offset = static_cast<int32_t>(rng() % 8);
          FieldWriter w;
          w.put(offset, 0x55);
          for (int32_t i = 0; i < words; ++i) {
            if (i == broken) {
              w.put(packed.max_len, no_word[rng() % no_word.size()]);
              continue;
            }
            const CodeWord& code = table.codes[symbols[rng() % symbols.size()]];
            w.put(code.len, static_cast<uint32_t>(code.code));
          }
          w.put(32, static_cast<uint32_t>(rng()));  // whatever follows the values
          std::vector<uint8_t> data = w.bytes();
          data.resize(data.size() + WIDE_LOOKAHEAD, 0);
          std::vector<int32_t> expected(static_cast<std::size_t>(count), 99);
          std::vector<int32_t> actual(static_cast<std::size_t>(count), 99);
          int32_t narrow = offset;
          int32_t wide = offset;
          const int32_t bits = decode_values(&table, expected.data(), count, data.data(), &narrow);
          const std::string where = "set " + std::to_string(set) + " wl " + std::to_string(wl) +
                                    " count " + std::to_string(count) + " variant " +
                                    std::to_string(variant);
          ASSERT_EQ(bits == RC_FAIL, broken >= 0) << where;
          EXPECT_EQ(decode_packed_values(packed, actual.data(), count, data.data(), &wide), bits)
              << where;
          EXPECT_EQ(wide, narrow) << where;
          if (bits != RC_FAIL) {
            EXPECT_EQ(actual, expected) << where;
          }
        }
      }
    }
  }
}

// A fixed-length pattern without a value, and a word length without codes,
// are rejected and leave the position where it was.
TEST(DecodePackedValues, RejectsWhatTheCodeTablesReject) {
  FieldWriter w;
  w.put(4, 0x2);  // wl 1, first value of pattern 2 (-2): outside -1..1
  std::vector<uint8_t> data = w.bytes();
  data.resize(data.size() + WIDE_LOOKAHEAD, 0);
  int32_t out[2];
  int32_t position = 0;
  EXPECT_EQ(decode_packed_values(packed_code_table(1, 1), out, 2, data.data(), &position), RC_FAIL);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(decode_packed_values(packed_code_table(0, 0), out, 1, data.data(), &position), RC_FAIL);
  EXPECT_EQ(position, 0);
}

}  // namespace
}  // namespace quartet::test
