// Code words back to values through the lookup and the byte-refilled window.
#include <gtest/gtest.h>

#include <vector>

#include "decoder/channel_limits.h"
#include "decoder/decode_values.h"
#include "huff/pack.h"
#include "support/narrow_decode_values.h"
#include "unit/decoder_frames.h"

namespace quartet::test {
namespace {

// The values of every symbol that has a code word, in symbol order.
std::vector<int32_t> values_of_every_symbol(const CodeTable& t) {
  std::vector<int32_t> values;
  for (int32_t s = 0; s < t.nsymbols; ++s) {
    if (t.codes[s].len == 0) continue;
    if (t.values_per_word == 2) values.push_back(unpack_field(s, t.value_bits, t.value_bits));
    values.push_back(unpack_field(s, 0, t.value_bits));
  }
  return values;
}

// Every valid symbol of all 14 tables, starting at each bit offset of a byte,
// comes back in order and the position lands just after the last word.
TEST(DecodeValues, EverySymbolAtEveryBitOffset) {
  Decoder d(96, MODE_SEPARATE);
  ASSERT_TRUE(d.built());
  for (int32_t set = 0; set < 2; ++set) {
    for (int32_t wl = 1; wl < 8; ++wl) {
      const CodeTable& table = d.config().spectral_tables[set][wl];
      const std::vector<int32_t> values = values_of_every_symbol(table);
      for (int32_t offset = 0; offset < 8; ++offset) {
        FieldWriter w;
        w.put(offset, 0x55);
        int32_t bits = 0;
        for (int32_t s = 0; s < table.nsymbols; ++s) {
          if (table.codes[s].len == 0) continue;
          w.put(table.codes[s].len, static_cast<uint32_t>(table.codes[s].code));
          bits += table.codes[s].len;
        }
        std::vector<uint8_t> data = w.bytes();
        data.resize(data.size() + 2, 0xFF);
        std::vector<int32_t> out(values.size(), 99);
        int32_t position = offset;
        const int32_t count = static_cast<int32_t>(values.size());
        ASSERT_EQ(decode_values(&table, out.data(), count, data.data(), &position), bits)
            << "set " << set << " wl " << wl << " offset " << offset;
        EXPECT_EQ(position, offset + bits);
        EXPECT_EQ(out, values) << "set " << set << " wl " << wl << " offset " << offset;
      }
    }
  }
}

TEST(DecodeValues, FixedLengthPatternsWithoutValueAreRejected) {
  Decoder d(96, MODE_SEPARATE);
  const struct {
    int32_t wl;
    int32_t bits;
    uint32_t pattern;
  } invalid[] = {{1, 4, 0x2}, {1, 4, 0x8}, {2, 3, 4},  {2, 3, 3}, {3, 3, 4},
                 {4, 4, 8},   {5, 4, 8},   {6, 5, 16}, {7, 6, 32}};
  for (const auto& c : invalid) {
    FieldWriter w;
    w.put(c.bits, c.pattern);
    std::vector<uint8_t> data = w.bytes();
    data.resize(4, 0);
    int32_t out[2];
    int32_t position = 0;
    EXPECT_EQ(decode_values(&d.config().spectral_tables[1][c.wl], out, 2, data.data(), &position),
              RC_FAIL)
        << "wl " << c.wl;
  }
}

// The window reads the next code word's bits across byte boundaries and
// advances by the word's own length, not by the lookup width.
TEST(DecodeValues, ShortWordsAcrossByteBoundaries) {
  Decoder d(96, MODE_SEPARATE);
  const CodeTable& wl7 = d.config().spectral_tables[0][7];  // 0 is 0/3, +31 is 2/4
  FieldWriter w;
  for (int32_t i = 0; i < 8; ++i) {
    w.put(3, 0);
    w.put(4, 2);
  }
  std::vector<uint8_t> data = w.bytes();
  data.resize(data.size() + 2, 0);
  std::vector<int32_t> out(16);
  int32_t position = 0;
  EXPECT_EQ(decode_values(&wl7, out.data(), 16, data.data(), &position), 56);
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(out[i], i % 2 ? 31 : 0) << i;
}

}  // namespace
}  // namespace quartet::test
