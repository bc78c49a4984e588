// The one description of the channel syntax as its operations see it: the
// longest channel it allows fits the parser's read limit, and the writer and
// the counter refuse what the parser rejects or the fields cannot hold.
#include "channel_syntax.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "decoder/channel_limits.h"
#include "decoder/parse_channel.h"
#include "encoder/bit_count.h"
#include "encoder/frame_writer.h"
#include "encoder_fixture.h"
#include "huff/pack.h"

namespace quartet {
namespace {

constexpr int32_t LONGEST_SET = 0;  // the variable-length codes reach the longest word
constexpr int32_t LONGEST_WL = 7;

class ChannelSyntax : public ::testing::Test {
 protected:
  test::CodingTables tables;

  // A value whose code word is the longest one of the table.
  int32_t longest_value(const CodeTable& table) {
    for (int32_t symbol = 0; symbol < table.nsymbols; ++symbol) {
      if (table.codes[symbol].len == LONGEST_CODE_WORD) {
        return unpack_field(symbol, 0, table.value_bits);
      }
    }
    ADD_FAILURE() << "no word of the longest length";
    return 0;
  }

  // Every count at its largest, every value at the longest code word, the
  // components as many as the pool holds.
  void widest_record(ChannelState* r, int32_t joint_second) {
    const CodecConfig* config = r->config;
    r->joint_second = joint_second;
    r->num_bands = 4;
    for (GainBand& band : r->gain) band.npoints = MAX_GAIN_POINTS;
    r->tonal_table_mode = syntax::TONAL_MODE_PER_GROUP;
    r->num_tonal_groups = MAX_TONAL_GROUPS;
    const int32_t tonal = longest_value(config->tonal_tables[LONGEST_SET][LONGEST_WL]);
    for (int32_t g = 0; g < MAX_TONAL_GROUPS; ++g) {
      TonalGroup& group = r->tonal_groups[g];
      group.wl = LONGEST_WL;
      group.values_code = MAX_TONAL_VALUES - 1;
      group.table_set = LONGEST_SET;
      for (int32_t& used : group.band_used) used = 1;
      for (int32_t k = 0; k < NUM_TONAL_BLOCKS; ++k) {
        while (group.block_count[k] < MAX_BLOCK_COMPONENTS &&
               r->num_tonal_components < MAX_TONAL_COMPONENTS) {
          const int32_t index = r->num_tonal_components++;
          r->tonal_components[index].position = syntax::BLOCK_LINES * k;
          for (int32_t& v : r->tonal_components[index].values) v = tonal;
          group.block_components[k][group.block_count[k]++] = index;
        }
      }
    }
    r->num_subbands = 32;
    r->spectral_table_set = LONGEST_SET;
    const int32_t line = longest_value(config->spectral_tables[LONGEST_SET][LONGEST_WL]);
    for (int32_t j = 0; j < 32; ++j) r->wl[j] = LONGEST_WL;
    for (int32_t& v : r->qspectrum) v = line;
  }
};

TEST_F(ChannelSyntax, LongestChannelIsWrittenAndReadWithinTheReadLimit) {
  for (int32_t joint_second : {0, 1}) {
    SCOPED_TRACE(joint_second);
    auto r = tables.record();
    widest_record(r.get(), joint_second);
    const int32_t bits = count_frame_bits(r.get());
    // The joint header is the longer one, so its channel sets the limit.
    if (joint_second == 1) {
      EXPECT_EQ(bits, MAX_CHANNEL_BITS);
    } else {
      EXPECT_LT(bits, MAX_CHANNEL_BITS);
    }
    // Exactly as long as the limit says, so that a reader passing it is caught.
    std::vector<uint8_t> data(CHANNEL_READ_BYTES, 0);
    ASSERT_EQ(write_channel_data(r.get(), data.data(), bits), bits);
    auto back = tables.record();
    back->joint_second = joint_second;
    ASSERT_EQ(parse_channel(back.get(), data.data()), bits);
    EXPECT_EQ(back->num_tonal_components, MAX_TONAL_COMPONENTS);
    ASSERT_NO_FATAL_FAILURE(test::expect_same_coded_fields(back.get(), r.get()));
  }
}

// The read limit prices every value at LONGEST_CODE_WORD bits, so no table
// may hold a longer word.
TEST_F(ChannelSyntax, NoCodeWordIsLongerThanTheReadLimitAllows) {
  for (const auto* family : {tables.config()->spectral_tables, tables.config()->tonal_tables}) {
    for (int32_t set = 0; set < 2; ++set) {
      for (int32_t wl = 1; wl <= 7; ++wl) {
        const CodeTable& table = family[set][wl];
        for (int32_t symbol = 0; symbol < table.nsymbols; ++symbol) {
          ASSERT_LE(table.codes[symbol].len, LONGEST_CODE_WORD)
              << set << "/" << wl << " " << symbol;
        }
      }
    }
  }
}

struct Refusal {
  const char* what;
  std::function<void(ChannelState*)> change;
};

TEST_F(ChannelSyntax, WriterAndCounterRefuseWhatTheSyntaxRejectsOrCannotHold) {
  const Refusal cases[] = {
      {"table mode 2", [](ChannelState* r) { r->tonal_table_mode = syntax::TONAL_MODE_INVALID; }},
      {"group word length 1", [](ChannelState* r) { r->tonal_groups[0].wl = 1; }},
      {"group word length 0", [](ChannelState* r) { r->tonal_groups[0].wl = 0; }},
      {"values code beyond its field", [](ChannelState* r) { r->tonal_groups[0].values_code = 8; }},
      {"subband word length 8", [](ChannelState* r) { r->wl[3] = 8; }},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = tables.record();
    widest_record(r.get(), 0);
    ASSERT_GT(count_frame_bits(r.get()), 0);
    c.change(r.get());
    EXPECT_EQ(count_frame_bits(r.get()), RC_FAIL);
    std::vector<uint8_t> out(CHANNEL_READ_BYTES, 0);
    EXPECT_EQ(write_channel_data(r.get(), out.data(), MAX_CHANNEL_BITS), RC_FAIL);
  }
}

}  // namespace
}  // namespace quartet
