/*
 * Tests the three layers that put bits into a frame: put_bits places raw bits, write_field adds a
 * limit, and write_code_words turns quantised values into code words. They share a position
 * counted in bits from the start of the buffer, which moves on with each write. Expected bytes are
 * worked out by hand, and the length of written code words is compared with count_code_bits, since
 * the allocation relies on the two agreeing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "encoder/bit_writer.h"
#include "encoder_fixture.h"
#include "huff/code_table.h"
#include "result.h"

namespace quartet {
namespace {

TEST(EncoderPutBits, ThreeBitsAtPositionSixSpanTwoBytesAndClearTheRest) {
  uint8_t out[3] = {0xFF, 0xFF, 0xFF};
  int32_t position = 6;
  // Clearing the rest of the last byte lets the next field be added to it, whatever the buffer
  // held before.
  put_bits(0b101, 3, out, &position);
  EXPECT_EQ(position, 9);
  EXPECT_EQ(out[0], 0xFE);  // first 6 bits kept, then 1, 0
  EXPECT_EQ(out[1], 0x80);  // the last 1, the rest cleared
  EXPECT_EQ(out[2], 0xFF);  // not touched
}

TEST(EncoderPutBits, AppendsMostSignificantFirstAndZeroWidthWritesNothing) {
  uint8_t out[5] = {0x00, 0xAA, 0xAA, 0xAA, 0xAA};
  int32_t position = 0;
  // 40 is 101000, and the two zero bits after it complete the byte 0xA0.
  put_bits(40, 6, out, &position);
  put_bits(0, 2, out, &position);
  put_bits(0x12345678u, 32, out, &position);
  // The position is already at the end of the 5-byte buffer, so a zero-width write must not touch
  // even the next byte.
  put_bits(0x7, 0, out, &position);
  EXPECT_EQ(position, 40);
  const uint8_t expected[5] = {0xA0, 0x12, 0x34, 0x56, 0x78};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(EncoderPutBits, ValueIsCutToItsWidth) {
  uint8_t out[1] = {0};
  int32_t position = 0;
  put_bits(0xFFu, 3, out, &position);
  EXPECT_EQ(out[0], 0xE0);
}

TEST(EncoderBitWriter, RefusesFieldsBeyondTheLimitAndLeavesTheBytesThere) {
  uint8_t out[3] = {0x00, 0x5A, 0x5A};
  BitWriter w{out, 0, 10, 0};
  write_field(&w, 0x3F, 6);
  write_field(&w, 0x3F, 6);  // would end at bit 12
  EXPECT_EQ(w.overflow, 1);
  // A field that does not fit is refused whole, not cut at the limit.
  EXPECT_EQ(w.position, 6);
  EXPECT_EQ(out[1], 0x5A);
  // This single bit would still end at 7, within the limit of 10, but the overflow flag stays set
  // and blocks it.
  write_field(&w, 1, 1);  // nothing more after an overflow
  EXPECT_EQ(w.position, 6);
}

class EncoderCodeWords : public ::testing::Test {
 protected:
  test::CodingTables tables;
  const CodeTable* spectral(int set, int wl) { return &tables.config()->spectral_tables[set][wl]; }
};

TEST_F(EncoderCodeWords, PairAtWordLengthOneIsOneCodeWord) {
  uint8_t out[2] = {0, 0};
  BitWriter w{out, 0, 16, 0};
  const int32_t values[2] = {1, -1};
  ASSERT_EQ(write_code_words(spectral(0, 1), values, 2, &w), 0);
  EXPECT_EQ(w.position, 5);
  // Both values share one word: code 29 in 5 bits, shifted up by 3 to the top of the byte.
  EXPECT_EQ(out[0], 29 << 3);  // 29/5
  EXPECT_EQ(w.position, count_code_bits(spectral(0, 1), values, 2));
}

TEST_F(EncoderCodeWords, WrittenBitsEqualTheCountForEveryTable) {
  for (int set = 0; set < 2; ++set) {
    for (int wl = 1; wl <= 7; ++wl) {
      const int32_t max = tables.config()->wl_max[wl];
      std::vector<int32_t> values;
      for (int32_t v = -max; v <= max; ++v) values.push_back(v);
      // The range -max..max always has an odd number of values, so one zero is added to fill the
      // last pair.
      if (values.size() % 2 != 0) values.push_back(0);
      std::vector<uint8_t> out(64, 0);
      BitWriter w{out.data(), 0, 512, 0};
      ASSERT_EQ(write_code_words(spectral(set, wl), values.data(),
                                 static_cast<int32_t>(values.size()), &w),
                0);
      EXPECT_EQ(w.position, count_code_bits(spectral(set, wl), values.data(),
                                            static_cast<int32_t>(values.size())))
          << set << " " << wl;
    }
  }
}

TEST_F(EncoderCodeWords, ValueWithoutCodeWordFails) {
  uint8_t out[2] = {0, 0};
  BitWriter w{out, 0, 16, 0};
  const int32_t values[1] = {-32};  // outside -31..31: no code in the fixed-length set
  EXPECT_EQ(write_code_words(spectral(1, 7), values, 1, &w), RC_FAIL);
  // A copy, so the shared table stays intact. Zero does have a code word here, which leaves npacks
  // as the only cause of failure.
  CodeTable broken = *spectral(0, 2);
  broken.npacks = 0;
  const int32_t zero[1] = {0};
  EXPECT_EQ(write_code_words(&broken, zero, 1, &w), RC_FAIL);
}

TEST_F(EncoderCodeWords, GroupsOfCodeWordsGoBehindAFlagBit) {
  CodeTable grouped = *spectral(0, 2);  // 0: 0/1, +1: 4/3
  grouped.npacks = 2;
  uint8_t out[2] = {0, 0};
  BitWriter w{out, 0, 16, 0};
  const int32_t values[4] = {0, 0, 1, 0};
  ASSERT_EQ(write_code_words(&grouped, values, 4, &w), 0);
  // flag 0 (both words 0), flag 1, 100, 0
  EXPECT_EQ(w.position, 1 + 1 + 3 + 1);
  // Without flags the same values would also take 6 bits, but as 00100000, so only the byte shows
  // that the grouping happened.
  EXPECT_EQ(out[0], 0b01100000);
}

}  // namespace
}  // namespace quartet
