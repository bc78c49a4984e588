// The writing of code words: known words bit for bit, and the gathered
// writing against the same words written one by one as fields (same bytes,
// same position, same refusal at the limit) for every table.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "encoder/bit_writer.h"
#include "encoder_fixture.h"
#include "huff/code_table.h"
#include "huff/pack.h"
#include "result.h"

namespace quartet {
namespace {

// Prefilled into the output so that a write past the last coded byte shows when whole buffers are
// compared.
constexpr uint8_t UNTOUCHED = 0xA5;
// Room for 4800 bits. The limit handed to a BitWriter, start plus room, must not exceed this, so
// check it when adding longer runs or later starts.
constexpr int32_t BUFFER_BYTES = 600;

// Word by word through write_field; 0 or RC_FAIL.
int32_t write_one_by_one(const CodeTable* table, const int32_t* values, int32_t count,
                         BitWriter* w) {
  for (int32_t i = 0; i < count; i += table->values_per_word) {
    // The last word may hold fewer values than the table packs: three values in pairs go out as 2
    // and then 1.
    const int32_t n = count - i < table->values_per_word ? count - i : table->values_per_word;
    const CodeWord word = table->codes[pack_values(values + i, n, table->value_bits)];
    // A length of 0 marks a value without a code word. The words before it are already written, so
    // the position stays behind them.
    if (word.len <= 0) return RC_FAIL;
    // Running into the limit is not a failure here: write_field sets overflow and refuses whatever
    // follows, while the result stays 0. No flag bits are written either, so this matches only
    // tables that need none.
    write_field(w, static_cast<uint32_t>(word.code), word.len);
  }
  return 0;
}

// The writer keeps a raw pointer into out, so out must not be resized, nor the struct copied, once
// w is set. Both w and result hold no value until expect_same fills them.
struct WriterRun {
  std::vector<uint8_t> out = std::vector<uint8_t>(BUFFER_BYTES, UNTOUCHED);
  BitWriter w;
  int32_t result;
};

class EncoderCodeWords : public ::testing::Test {
 protected:
  test::CodingTables tables;
  const CodeTable* spectral(int32_t set, int32_t wl) {
    return &tables.config()->spectral_tables[set][wl];
  }
};

struct KnownWords {
  const char* name;
  int32_t set, wl;
  int32_t npacks;  // 0: the table's own
  std::vector<int32_t> values;
  int32_t bits;
  uint8_t first_byte;
};

// Words start at the top bit of the first byte: 29 is 11101, so the byte is 11101000. In the
// second row the bits 0, 1, 100, 0 make 011000, and the two bits below stay 0.
const KnownWords KNOWN_WORDS[] = {
    {"a pair at word length 1 is one code word (29/5)", 0, 1, 0, {1, -1}, 5, 29 << 3},
    // 0 is 0/1 and +1 is 4/3: flag 0 (both words 0), flag 1, 100, 0.
    {"groups of code words go behind a flag bit", 0, 2, 2, {0, 0, 1, 0}, 1 + 1 + 3 + 1, 0b01100000},
};

TEST_F(EncoderCodeWords, KnownWordsBitForBit) {
  for (const KnownWords& c : KNOWN_WORDS) {
    // A copy, so that changing npacks does not alter the table in the shared configuration.
    CodeTable table = *spectral(c.set, c.wl);
    if (c.npacks != 0) table.npacks = c.npacks;
    uint8_t out[2] = {0, 0};
    BitWriter w{out, 0, 16, 0};
    const int32_t count = static_cast<int32_t>(c.values.size());
    ASSERT_EQ(write_code_words(&table, c.values.data(), count, &w), 0) << c.name;
    EXPECT_EQ(w.position, c.bits) << c.name;
    EXPECT_EQ(out[0], c.first_byte) << c.name;
    EXPECT_EQ(count_code_bits(&table, c.values.data(), count), c.bits) << c.name;
  }
}

TEST_F(EncoderCodeWords, ValueWithoutCodeWordOrTableWithoutGroupsFails) {
  uint8_t out[2] = {0, 0};
  BitWriter w{out, 0, 16, 0};
  const int32_t outside[1] = {-32};  // outside -31..31: no code in the fixed-length set
  EXPECT_EQ(write_code_words(spectral(1, 7), outside, 1, &w), RC_FAIL);
  CodeTable broken = *spectral(0, 2);
  broken.npacks = 0;
  // Zero does have a code word in this table, so the failure can only come from the group count of
  // 0.
  const int32_t zero[1] = {0};
  EXPECT_EQ(write_code_words(&broken, zero, 1, &w), RC_FAIL);
}

class EncoderGatheredCodeWords : public ::testing::Test {
 protected:
  test::CodingTables tables;

  // Both writers from the same start: `start` bits already written, then count
  // values, with the limit `room` bits after the start.
  void expect_same(const CodeTable* table, const std::vector<int32_t>& values, int32_t start,
                   int32_t room, const char* what) {
    WriterRun gathered;
    WriterRun single;
    for (WriterRun* r : {&gathered, &single}) {
      r->w = BitWriter{r->out.data(), 0, start + room, 0};
      // The odd bits go first, then whole 32-bit fields: a start of 70 is 6 bits and two words.
      const int32_t lead = start % 32;
      // Shifting a 32-bit value by 32 is undefined, so a lead of 0 needs its own branch.
      write_field(&r->w, lead == 0 ? 0u : 0x5A5A5A5Au >> (32 - lead), lead);
      for (int32_t k = 0; k < start / 32; ++k) write_field(&r->w, 0xC3C3C3C3u, 32);
    }
    const int32_t count = static_cast<int32_t>(values.size());
    gathered.result = write_code_words(table, values.data(), count, &gathered.w);
    single.result = write_one_by_one(table, values.data(), count, &single.w);
    ASSERT_EQ(gathered.result, single.result) << what;
    ASSERT_EQ(gathered.w.position, single.w.position) << what;
    ASSERT_EQ(gathered.w.overflow, single.w.overflow) << what;
    // Compares all 600 bytes, including those neither writer should have reached.
    ASSERT_EQ(gathered.out, single.out) << what;
    // Only a complete run can be held against the counter; a cut or failed one stops short of the
    // counted bits.
    if (gathered.w.overflow == 0 && gathered.result == 0) {
      ASSERT_EQ(gathered.w.position - start,
                count_code_bits(table, values.data(), static_cast<int32_t>(values.size())))
          << what << ": not the counted bits";
    }
  }
};

// Random runs of every length class, and every value of the table once.
TEST_F(EncoderGatheredCodeWords, MatchWordByWordFromEveryBitOfAByteAndAtTheLimit) {
  std::mt19937 rng(77);
  for (int32_t set = 0; set < 2; ++set) {
    for (int32_t wl = 1; wl <= 7; ++wl) {
      const CodeTable* table = &tables.config()->spectral_tables[set][wl];
      const int32_t max = tables.config()->wl_max[wl];
      std::uniform_int_distribution<int32_t> value(-max, max);
      std::vector<std::vector<int32_t>> runs(1);
      for (int32_t v = -max; v <= max; ++v) runs[0].push_back(v);
      // From -max to max there are 2 * max + 1 values, an odd number, so a zero fills the last
      // pair.
      if (runs[0].size() % 2 != 0) runs[0].push_back(0);
      for (int32_t count : {1, 3, 8, 33, 128}) {
        // The reference lasts only until the next emplace_back, which may move the runs; it is not
        // used beyond this round.
        std::vector<int32_t>& values = runs.emplace_back(static_cast<size_t>(count));
        for (int32_t& v : values) v = value(rng);
      }
      for (const std::vector<int32_t>& values : runs) {
        const int32_t count = static_cast<int32_t>(values.size());
        const int32_t needed = count_code_bits(table, values.data(), count);
        // The small starts vary the bit offset within a byte; 70 begins beyond two full 32-bit
        // words.
        for (int32_t start : {0, 1, 5, 7, 8, 13, 70}) {
          const std::string what = "set " + std::to_string(set) + " wl " + std::to_string(wl) +
                                   " count " + std::to_string(count) + " start " +
                                   std::to_string(start);
          expect_same(table, values, start, needed + 40, (what + " with room").c_str());
          // The limit falls right on the last bit: one bit too many in the gathered writer's own
          // check would show as an overflow.
          expect_same(table, values, start, needed, (what + " exactly").c_str());
          // Half the needed bits forces a refusal partway, where both writers must stop after the
          // same word.
          expect_same(table, values, start, needed / 2, (what + " cut").c_str());
        }
      }
    }
  }
}

TEST_F(EncoderGatheredCodeWords, AValueWithoutCodeWordStopsAfterTheWordsBeforeIt) {
  const CodeTable* table = &tables.config()->spectral_tables[1][7];
  std::vector<int32_t> values(20, 5);
  // Thirteen good words come first, and 400 bits are ample for the run, so the missing code word
  // and not the limit ends it.
  values[13] = -32;  // outside -31..31
  expect_same(table, values, 3, 400, "missing code word");
}

TEST_F(EncoderGatheredCodeWords, NothingWrittenLeavesThePartialByteAlone) {
  const CodeTable* table = &tables.config()->spectral_tables[0][3];
  uint8_t out[2] = {0xFF, 0xFF};
  // The position is inside a byte of ones. Storing that partial byte again would clear its lower
  // five bits, so 0xFF shows that an empty run, even with a null pointer, writes nothing.
  BitWriter w{out, 3, 16, 0};
  EXPECT_EQ(write_code_words(table, nullptr, 0, &w), 0);
  EXPECT_EQ(w.position, 3);
  EXPECT_EQ(out[0], 0xFF);
}

}  // namespace
}  // namespace quartet
