// The XOR of frames with the scramble word, held against its definition:
// each 4-byte group read as a little-endian word.
#include "api/scramble.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "quartet.h"

namespace quartet {
namespace {

// Every word count around the eight-byte steps, from an odd start in memory,
// and nothing written past the last word.
TEST(ScrambleFrame, XorsEachLittleEndianWordWithTheKey) {
  for (int32_t words = 0; words <= 11; ++words) {
    std::vector<uint8_t> in(4 * words + 1);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(37 * i + 11);
    std::vector<uint8_t> out(4 * words + 5, 0xA5);
    scramble_frame(in.data() + 1, out.data() + 1, words);
    for (int32_t w = 0; w < words; ++w) {
      uint32_t word = 0;
      for (int32_t b = 3; b >= 0; --b) word = (word << 8) | in[1 + 4 * w + b];
      word ^= QUARTET_SCRAMBLE_WORD;
      for (int32_t b = 0; b < 4; ++b)
        EXPECT_EQ(out[1 + 4 * w + b], static_cast<uint8_t>(word >> (8 * b))) << words << " " << w;
    }
    EXPECT_EQ(out[0], 0xA5);
    for (std::size_t i = 4 * words + 1; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << words;
  }
}

}  // namespace
}  // namespace quartet
