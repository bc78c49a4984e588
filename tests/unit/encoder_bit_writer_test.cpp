#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "encoder/bit_writer.h"

namespace quartet {
namespace {

struct PutBitsCase {
  const char* name;
  std::vector<uint8_t> before;
  int32_t start;
  std::vector<std::pair<uint32_t, int32_t>> fields;  // value, width
  int32_t end;
  std::vector<uint8_t> after;
};

const PutBitsCase PUT_BITS_CASES[] = {
    // The first 6 bits kept, then 1, 0; the last 1, the rest of its byte
    // cleared; the byte after not touched.
    {"three bits at position six", {0xFF, 0xFF, 0xFF}, 6, {{0b101, 3}}, 9, {0xFE, 0x80, 0xFF}},
    {"most significant bit first, a zero width writes nothing",
     {0x00, 0xAA, 0xAA, 0xAA, 0xAA},
     0,
     {{40, 6}, {0, 2}, {0x12345678u, 32}, {0x7, 0}},
     40,
     {0xA0, 0x12, 0x34, 0x56, 0x78}},
    {"a value is cut to its width", {0x00}, 0, {{0xFFu, 3}}, 3, {0xE0}},
};

TEST(EncoderPutBits, WritesFieldsAtTheirPositions) {
  for (const PutBitsCase& c : PUT_BITS_CASES) {
    std::vector<uint8_t> out = c.before;
    int32_t position = c.start;
    for (const auto& [value, width] : c.fields) put_bits(value, width, out.data(), &position);
    EXPECT_EQ(position, c.end) << c.name;
    EXPECT_EQ(out, c.after) << c.name;
  }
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

}  // namespace
}  // namespace quartet
