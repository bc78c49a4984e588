/*
 * Checks that read_bits takes bits from the top of each byte down, crosses byte borders and moves
 * the position by the count read.
 */
#include "bit_reader.h"

#include <gtest/gtest.h>

namespace quartet {
namespace {

TEST(BitReader, ReadsMostSignificantBitFirst) {
  const uint8_t a0[] = {0xA0, 0x00};
  int32_t pos = 0;
  uint32_t v = 99;
  read_bits(6, a0, &pos, &v);
  EXPECT_EQ(v, 40u);
  EXPECT_EQ(pos, 6);

  const uint8_t cross[] = {0x03, 0xFF};
  pos = 6;
  // The last two bits of 0x03 and the first three of 0xFF make 11111.
  read_bits(5, cross, &pos, &v);
  EXPECT_EQ(v, 31u);
  EXPECT_EQ(pos, 11);

  pos = 3;
  read_bits(0, cross, &pos, &v);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(pos, 3);
}

TEST(BitReader, ReadsThirtyTwoBits) {
  const uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  // Starting inside a byte makes the 32 bits touch five bytes.
  int32_t pos = 4;
  uint32_t v = 0;
  read_bits(32, data, &pos, &v);
  EXPECT_EQ(v, 0x23456789u);
  EXPECT_EQ(pos, 36);
}

}  // namespace
}  // namespace quartet
