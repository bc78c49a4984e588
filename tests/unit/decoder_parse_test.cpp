// The channel syntax: field order and widths, the two frame layouts and the
// frames the parser rejects.
#include <gtest/gtest.h>

#include <vector>

#include "decoder/channel_limits.h"
#include "decoder/parse_channel.h"
#include "decoder/read_channel.h"
#include "unit/decoder_frames.h"

namespace quartet::test {
namespace {

// The parser's contract: data reaches CHANNEL_READ_BYTES, zero behind the channel.
std::vector<uint8_t> padded(std::vector<uint8_t> bytes) {
  // The vector is a copy, so the caller's bytes keep their length. resize also cuts input that is
  // longer than the limit, which is why the longest-spectrum test checks its size first.
  bytes.resize(CHANNEL_READ_BYTES, 0);
  return bytes;
}

class ParseChannel : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so no record state passes from one test to the next.
  Decoder decoder{384, MODE_SEPARATE};
  ChannelState* record() { return decoder.config().channel[0]; }
  int32_t parse(const std::vector<uint8_t>& bytes, int32_t joint_second = 0) {
    // The header layout depends on this flag and not on the bytes, so it must be set before the
    // call. The padded buffer is a temporary that dies with the return statement; nothing may keep
    // a pointer into it.
    record()->joint_second = joint_second;
    return parse_channel(record(), padded(bytes).data());
  }
  int32_t parse_content(const ChannelContent& content) {
    return parse(channel_bytes(content, false, decoder.config()));
  }
};

// The 25 bits are 6 header bits (101000, or 40), 2 for the band count, 3 for the gain point count,
// 5 for the group count, 5 for the subband count, 1 for the table set and 3 for one word length.
// Band and subband counts are stored less one, so zeros mean one of each. Seven padding bits
// complete the fourth byte.
TEST_F(ParseChannel, SmallestChannelIs25Bits) {
  ASSERT_TRUE(decoder.built());
  EXPECT_EQ(channel_bytes(ChannelContent{}, false, decoder.config()),
            (std::vector<uint8_t>{0xA0, 0x00, 0x00, 0x00}));
  // A stale value goes in first, otherwise the zero checked below could simply be left from
  // construction.
  record()->qspectrum[3] = 9;
  EXPECT_EQ(parse({0xA0, 0x00, 0x00, 0x00}), 25);
  EXPECT_EQ(record()->num_bands, 1);
  EXPECT_EQ(record()->gain[0].npoints, 0);
  EXPECT_EQ(record()->num_tonal_groups, 0);
  EXPECT_EQ(record()->num_subbands, 1);
  EXPECT_EQ(record()->wl[0], 0);
  EXPECT_EQ(record()->sf_index[0], 0);
  EXPECT_EQ(record()->qspectrum[3], 0);  // an uncoded subband's lines are cleared
}

// The joint header takes 14 bits where the other takes 6: a 4-bit weighting index, four 2-bit band
// modes and a 2-bit 3. With index 15 and all modes 3 that is fourteen ones, FF FC, and 25 + 8
// gives 33.
TEST_F(ParseChannel, SmallestJointSecondChannelIs33Bits) {
  EXPECT_EQ(channel_bytes(ChannelContent{}, true, decoder.config()),
            (std::vector<uint8_t>{0xFF, 0xFC, 0x00, 0x00, 0x00}));
  EXPECT_EQ(parse({0xFF, 0xFC, 0x00, 0x00, 0x00}, 1), 33);
  EXPECT_EQ(record()->weight_index, 15);
  for (int32_t mode : record()->band_modes) EXPECT_EQ(mode, 3);
}

TEST_F(ParseChannel, JointHeaderFields) {
  ChannelContent content;
  content.weight_index = 12;
  content.band_modes[0] = 0;
  content.band_modes[1] = 1;
  content.band_modes[2] = 2;
  content.num_bands = 2;
  // The second band adds its own 3-bit gain point count, hence 33 + 3. Mode 3 is not set here and
  // keeps the content's default of 3.
  EXPECT_EQ(parse(channel_bytes(content, true, decoder.config()), 1), 33 + 3);
  EXPECT_EQ(record()->weight_index, 12);
  EXPECT_EQ(record()->band_modes[0], 0);
  EXPECT_EQ(record()->band_modes[1], 1);
  EXPECT_EQ(record()->band_modes[2], 2);
  EXPECT_EQ(record()->band_modes[3], 3);
  EXPECT_EQ(record()->num_bands, 2);
}

TEST_F(ParseChannel, GainPointsAreLevelThenLocation) {
  ChannelContent content;
  content.num_bands = 2;
  content.gain[1] = {{5, 31}, {15, 3}};
  // Band 1's point count takes 3 bits and each point 9: a 4-bit level and a 5-bit location. The
  // values 15 and 31 fill those widths, so a swapped order or a narrower field would show. The
  // second location lies before the first, and the parser takes it as it stands.
  EXPECT_EQ(parse_content(content), 25 + 3 + 2 * 9);
  const GainBand& band = record()->gain[1];
  EXPECT_EQ(band.npoints, 2);
  EXPECT_EQ(band.level_code[0], 5);
  EXPECT_EQ(band.location[0], 31);
  EXPECT_EQ(band.level_code[1], 15);
  EXPECT_EQ(band.location[1], 3);
  EXPECT_EQ(record()->gain[0].npoints, 0);
}

TEST_F(ParseChannel, OneBandReadsOneBandBitAndFourBlocks) {
  ChannelContent content;
  content.tonal_table_mode = 1;
  GroupContent group;
  // The code is one less than the number of values, so 1 stands for two values per component.
  group.values_code = 1;
  group.wl = 2;
  group.components = {{3, 10, 20, {1, -2}}};
  content.groups = {group};
  // groups 5 + mode 2 + band bit 1 + values 3 + wl 3 + four block counts 12
  // + one component (6 + 6 + 2 x 3)
  EXPECT_EQ(parse_content(content), 25 + 2 + 1 + 3 + 3 + 12 + 18);
  const TonalGroup& g = record()->tonal_groups[0];
  EXPECT_EQ(g.band_used[0], 1);
  EXPECT_EQ(g.band_used[1], 0);
  EXPECT_EQ(g.block_count[3], 1);
  EXPECT_EQ(g.table_set, 1);
  ASSERT_EQ(record()->num_tonal_components, 1);
  const TonalComponent& c = record()->tonal_components[g.block_components[3][0]];
  EXPECT_EQ(c.position, 3 * 64 + 10);
  EXPECT_EQ(c.sf_index, 20);
  EXPECT_EQ(c.values[0], 1);
  EXPECT_EQ(c.values[1], -2);
}

TEST_F(ParseChannel, GroupsNameTheirOwnTableSetInMode3) {
  ChannelContent content;
  content.tonal_table_mode = 3;
  GroupContent fixed;
  fixed.table_set = 1;
  fixed.components = {{0, 0, 1, {2}}};
  GroupContent variable = fixed;
  variable.table_set = 0;
  variable.wl = 3;
  variable.components = {{1, 0, 1, {-2}}};  // 13/4 in the variable-length set
  content.groups = {fixed, variable};
  // In order: the band bit, the values code, the word length, the group's own table set bit, four
  // block counts, and the component's 6-bit position and 6-bit scale factor index. That is 32 bits
  // per group; the two values add 3 and 4 bits, so the whole channel takes 25 + 2 + 64 + 7 = 98.
  const int32_t group_bits = 1 + 3 + 3 + 1 + 4 * 3 + 12;
  EXPECT_EQ(parse_content(content), 25 + 2 + 2 * group_bits + 3 + 4);
  EXPECT_EQ(record()->tonal_groups[0].table_set, 1);
  EXPECT_EQ(record()->tonal_groups[1].table_set, 0);
  // Components are numbered through all groups, so the second group's first one has index 1.
  EXPECT_EQ(record()->tonal_components[1].values[0], -2);
}

TEST_F(ParseChannel, ComponentAtLine1020ReadsOnlyFourValues) {
  ChannelContent content;
  content.num_bands = 4;
  GroupContent group;
  group.values_code = 7;
  group.wl = 2;
  // With band 3 alone in use, a single set of four block counts follows the band bits, and blocks
  // 12 to 15 are the ones it describes.
  group.band_used[0] = group.band_used[1] = group.band_used[2] = 0;
  group.components = {{15, 60, 30, {1, 1, 1, 1}}};
  content.groups = {group};
  // 3 more band-count bits than one band, 3 more gain bits per band, 4 band bits
  const int32_t expected = 25 + 3 * 3 + 2 + 4 + 3 + 3 + 4 * 3 + 12 + 4 * 3;
  std::vector<uint8_t> bytes = channel_bytes(content, false, decoder.config());
  EXPECT_EQ(parse(bytes), expected);
  const TonalComponent& c = record()->tonal_components[0];
  EXPECT_EQ(c.position, 1020);
  EXPECT_EQ(c.values[3], 1);
  EXPECT_EQ(c.values[4], 0);
}

TEST_F(ParseChannel, WordLength1SubbandReadsFourPairs) {
  // Variable-length pairs (0,0) 0/1, (+1,-1) 29/5, (-1,+1) 30/5, (0,+1) 4/3.
  ChannelContent content = loud_channel(1, 1, 15, {0, 0, 1, -1, -1, 1, 0, 1});
  content.spectral_table_set = 0;
  // The stream is built field by field, so the test's own channel writer is checked against it
  // before the parser reads it.
  FieldWriter w;
  w.put(6, 40);
  w.put(2 + 3 + 5, 0);
  w.put(5, 0);
  w.put(1, 0);
  w.put(3, 1);
  w.put(6, 15);
  w.put(1, 0);
  w.put(5, 29);
  w.put(5, 30);
  w.put(3, 4);
  EXPECT_EQ(channel_bytes(content, false, decoder.config()), w.bytes());
  // Header 6, band, gain and group counts 10, subband count and table set 6, word length 3, scale
  // factor 6, and the pairs 1 + 5 + 5 + 3 = 14: 45 bits in all.
  EXPECT_EQ(parse(w.bytes()), 6 + 10 + 6 + 3 + 6 + 14);
  const std::vector<int32_t> lines(record()->qspectrum, record()->qspectrum + 8);
  EXPECT_EQ(lines, (std::vector<int32_t>{0, 0, 1, -1, -1, 1, 0, 1}));
}

TEST_F(ParseChannel, FixedLengthSubbandsUseTheValuesBitPatterns) {
  ChannelContent content = loud_channel(2, 7, 40, {});
  // Sixteen values from -31 to 29 fill two subbands of eight lines. Each is a 6-bit two's
  // complement number, so -31 is 100001.
  for (int32_t i = 0; i < 16; ++i) content.lines.push_back(i * 4 - 31);
  EXPECT_EQ(parse_content(content), 6 + 10 + 6 + 2 * 3 + 2 * 6 + 16 * 6);
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(record()->qspectrum[i], i * 4 - 31) << i;
  EXPECT_EQ(record()->sf_index[1], 40);
}

// A channel that needs every field at its widest: 32 subbands at word length 7.
TEST_F(ParseChannel, LongestSpectrumReadsEveryLine) {
  std::vector<int32_t> lines(1024);
  // The values cycle through -31 to 31, so each value of that range is coded many times.
  for (int32_t i = 0; i < 1024; ++i) lines[i] = (i % 63) - 31;
  ChannelContent content = loud_channel(32, 7, 63, lines);
  content.spectral_table_set = 0;
  // padded() would cut a longer channel without a word, and the comparison of lines would then
  // fail for the wrong reason.
  ASSERT_LT(channel_bytes(content, false, decoder.config()).size(),
            static_cast<std::size_t>(CHANNEL_READ_BYTES));
  const int32_t bits = parse_content(content);
  ASSERT_GT(bits, 0);
  EXPECT_EQ(std::vector<int32_t>(record()->qspectrum, record()->qspectrum + 1024), lines);
}

struct SyntaxCase {
  const char* what;
  std::vector<uint8_t> bytes;
  bool rejected;
};

ChannelContent with_group_wl(int32_t wl) {
  ChannelContent content;
  content.groups = {GroupContent{}};
  // The group has no components, so a rejection can come from the word length field alone and not
  // from a code word.
  content.groups[0].wl = wl;
  return content;
}

ChannelContent with_many_components(int32_t per_group) {
  ChannelContent content;
  content.num_bands = 4;
  GroupContent group;
  // Components go round the 16 blocks of four bands, which keeps each block's count within its 3
  // bits: with 33 per group, block 0 gets three and the others two.
  for (int32_t i = 0; i < per_group; ++i) group.components.push_back({i % 16, i / 16, 1, {0}});
  content.groups = {group, group};
  return content;
}

std::vector<uint8_t> with_tonal_mode(int32_t mode) {
  FieldWriter w;
  w.put(6, 40);
  w.put(2 + 3, 0);
  w.put(5, 1);  // one group, using no band
  w.put(2, mode);
  // The unused band needs no block counts, so the word length follows the band bit and the values
  // code directly.
  w.put(1 + 3, 0);
  w.put(3, 2);
  // Mode 3 is where each group carries a table set bit; in the other modes the next field starts
  // here.
  if (mode == 3) w.put(1, 0);
  w.put(5 + 1 + 3, 0);
  return w.bytes();
}

// One fixed-length subband whose first code word is the given pattern.
std::vector<uint8_t> fixed_subband(int32_t wl, int32_t pattern_bits, uint32_t pattern) {
  FieldWriter w;
  w.put(6, 40);
  w.put(2 + 3 + 5 + 5, 0);
  w.put(1, 1);
  w.put(3, wl);
  w.put(6, 10);
  // The subband's remaining values come from the zero padding that parse() adds. Zero is a valid
  // code word, so the given pattern alone decides the result.
  w.put(pattern_bits, pattern);
  return w.bytes();
}

// One fixed-length tonal component of one value at word length 2.
std::vector<uint8_t> fixed_tonal_value(uint32_t pattern) {
  FieldWriter w;
  w.put(6, 40);
  w.put(2 + 3, 0);
  w.put(5, 1);
  w.put(2, 1);  // table set 1
  w.put(1, 1);  // band 0 used
  w.put(3, 0);  // one value
  w.put(3, 2);  // word length 2
  w.put(3, 1);  // block 0: one component
  // Position and scale factor index, six bits each.
  w.put(12, 0);
  w.put(3, pattern);
  w.put(9, 0);  // three blocks without components
  w.put(5 + 1 + 3, 0);
  return w.bytes();
}

TEST_F(ParseChannel, RejectsWhatTheSyntaxForbids) {
  const CodecConfig& config = decoder.config();
  // Forbidden patterns stand beside allowed neighbours, so a parser that rejects too much fails as
  // well. Patterns are two's complement: at word length 2, 011 is 3 and refused, 010 is 2 and
  // taken. At word length 1 the four bits hold two values: 0010 is (0, -2), 1101 is (-1, 1).
  const std::vector<SyntaxCase> cases = {
      {"tonal table mode 2", with_tonal_mode(2), true},
      {"tonal table mode 3", with_tonal_mode(3), false},
      {"tonal group word length 0", channel_bytes(with_group_wl(0), false, config), true},
      {"tonal group word length 1", channel_bytes(with_group_wl(1), false, config), true},
      {"tonal group word length 2", channel_bytes(with_group_wl(2), false, config), false},
      {"fixed-length 100 at word length 2", fixed_subband(2, 3, 4), true},
      {"fixed-length 011 at word length 2", fixed_subband(2, 3, 3), true},
      {"fixed-length 010 at word length 2", fixed_subband(2, 3, 2), false},
      {"fixed-length 100000 at word length 7", fixed_subband(7, 6, 32), true},
      {"fixed-length 100001 at word length 7", fixed_subband(7, 6, 33), false},
      {"fixed-length pair (0, -2) at word length 1", fixed_subband(1, 4, 2), true},
      {"fixed-length pair (-1, 1) at word length 1", fixed_subband(1, 4, 13), false},
      {"fixed-length tonal 011 at word length 2", fixed_tonal_value(3), true},
      {"fixed-length tonal 110 at word length 2", fixed_tonal_value(6), false},
      {"65 tonal components", channel_bytes(with_many_components(33), false, config), true},
  };
  for (const SyntaxCase& c : cases) {
    // All cases share one record, so an accepted case also has to parse correctly over what a
    // rejected one left behind.
    const int32_t bits = parse(c.bytes);
    if (c.rejected) {
      EXPECT_EQ(bits, RC_FAIL) << c.what;
    } else {
      EXPECT_GT(bits, 0) << c.what;
    }
  }
}

TEST_F(ParseChannel, SixtyFourComponentsAreTheLimit) {
  // Two groups of 32 reach exactly 64, while the two groups of 33 above pass it.
  EXPECT_GT(parse_content(with_many_components(32)), 0);
  EXPECT_EQ(record()->num_tonal_components, 64);
}

TEST_F(ParseChannel, DamagedChannelsStayInsideTheirBuffer) {
  // All ones: every count at its largest; it ends at the component limit.
  EXPECT_EQ(parse(std::vector<uint8_t>(CHANNEL_READ_BYTES, 0xFF)), RC_FAIL);
  EXPECT_EQ(record()->num_tonal_components, 64);
}

// read_channel: where each channel's data lies in the frame.
class ReadChannel : public ::testing::Test {
 protected:
  // Uncoded subbands cost 3 bits each and carry no scale factor or lines, so the subband count
  // works as a cheap label that tells which channel a record was filled from.
  static ChannelContent marked(int32_t num_subbands) {
    ChannelContent content;
    content.wl.assign(static_cast<std::size_t>(num_subbands), 0);
    content.sf_index.assign(static_cast<std::size_t>(num_subbands), 0);
    return content;
  }
  // Reads both channels the way the frame driver does.
  static void read_both(Decoder& d, const std::vector<uint8_t>& frame, int32_t* bits) {
    CodecConfig& config = d.config();
    // The offset carries over from one channel's read to the next, so it must start at zero and
    // channel 0 must be read first.
    config.channel_offset = 0;
    for (int32_t ch = 0; ch < 2; ++ch) {
      bits[ch] = read_channel(frame.data(), rotate_decoder_record(&config, ch));
    }
  }
};

TEST_F(ReadChannel, SeparateChannel1StartsHalfWay) {
  Decoder d(384, MODE_SEPARATE);
  std::vector<int32_t> lines(8, 3);
  ChannelContent ch0 = loud_channel(1, 7, 30, lines);
  ch0.wl.resize(20, 0);
  ch0.sf_index.resize(20, 0);
  std::vector<uint8_t> frame = d.frame(ch0, marked(7));
  // Channel 1 begins at 384 / 2 = 192, whatever length channel 0 has. 0xA0 is the 6-bit header
  // 101000 followed by a band count of zero.
  ASSERT_EQ(frame[192], 0xA0);
  int32_t bits[2];
  read_both(d, frame, bits);
  EXPECT_GT(bits[0], 0);
  EXPECT_EQ(bits[1], 25 + 6 * 3);
  EXPECT_EQ(d.config().channel[0]->num_subbands, 20);
  EXPECT_EQ(d.config().channel[1]->num_subbands, 7);
  // The offset ends at the full frame size, although the two channels fill far less of it.
  EXPECT_EQ(d.config().channel_offset, 384);
}

TEST_F(ReadChannel, JointChannel1IsFoundBehindTheFill) {
  Decoder d(384, MODE_JOINT);
  // Channel 0 of 212 bytes: 29 fixed-length subbands at word length 1.
  ChannelContent ch0 = loud_channel(29, 1, 20, {});
  const std::size_t ch0_bytes = channel_bytes(ch0, false, d.config()).size();
  ChannelContent ch1 = marked(3);
  // Index 9 makes the channel's first byte start with 1001, so it cannot equal the fill byte 0xF8.
  ch1.weight_index = 9;
  const std::vector<uint8_t> frame = d.frame(ch0, ch1);
  const std::size_t ch1_bytes = channel_bytes(ch1, true, d.config()).size();
  EXPECT_EQ(frame[ch0_bytes + ch1_bytes], FILL_BYTE);
  EXPECT_NE(frame[ch0_bytes + ch1_bytes - 1], FILL_BYTE);
  int32_t bits[2];
  read_both(d, frame, bits);
  EXPECT_EQ(static_cast<std::size_t>(d.config().channel[0]->used_bytes), ch0_bytes);
  EXPECT_EQ(bits[1], 33 + 2 * 3);
  EXPECT_EQ(d.config().channel[1]->weight_index, 9);
  EXPECT_EQ(d.config().channel[1]->num_subbands, 3);
  EXPECT_EQ(d.config().channel_offset, static_cast<int32_t>(ch0_bytes + ch1_bytes));
}

TEST_F(ReadChannel, JointExampleOf150And60Bytes) {
  Decoder d(384, MODE_JOINT);
  std::vector<uint8_t> ch0(150, 0);
  ch0[0] = 0xA0;
  std::vector<uint8_t> ch1(60, 0);
  ch1[0] = 0xFF;
  ch1[1] = 0xFC;
  const std::vector<uint8_t> frame = joint_frame(384, ch0, ch1);
  // Channel 1 is stored backwards: its first byte is the last one before the fill, at 150 + 60 - 1
  // = 209, and its second byte lies at 208.
  EXPECT_EQ(frame[209], 0xFF);
  EXPECT_EQ(frame[208], 0xFC);
  EXPECT_EQ(frame[210], FILL_BYTE);
  int32_t bits[2];
  read_both(d, frame, bits);
  EXPECT_EQ(bits[0], 25);
  EXPECT_EQ(bits[1], 33);
}

TEST_F(ReadChannel, JointChannel1StartingWithF8IsReadFromItsSecondByte) {
  Decoder d(192, MODE_JOINT);
  ChannelContent ch1;
  ch1.weight_index = 15;
  ch1.band_modes[0] = 2;
  ch1.band_modes[1] = 0;  // first byte 1111 10 00
  ch1.band_modes[2] = 2;
  const std::vector<uint8_t> bytes = channel_bytes(ch1, true, d.config());
  ASSERT_EQ(bytes[0], FILL_BYTE);
  const std::vector<uint8_t> frame = d.frame(ChannelContent{}, ch1);
  int32_t bits[2];
  read_both(d, frame, bits);
  // The second byte, 10 11 11 00 (modes 2, 3 and the 2-bit 3, then bands),
  // is taken as the weighting index and the first band modes.
  ASSERT_EQ(bytes[1], 0xBC);
  EXPECT_NE(bits[1], RC_FAIL);
  // 0xBC is 1011 1100: the first four bits give index 11 and the next two give mode 3, where 15
  // and 2 were written.
  EXPECT_EQ(d.config().channel[1]->weight_index, 0xB);
  EXPECT_EQ(d.config().channel[1]->band_modes[0], 3);
}

TEST_F(ReadChannel, JointFrameOfFillOnlyIsRejected) {
  Decoder d(192, MODE_JOINT);
  const std::vector<uint8_t> frame(192, FILL_BYTE);
  int32_t bits[2];
  read_both(d, frame, bits);
  // With no byte other than fill, the backward search finds no start for channel 1.
  EXPECT_EQ(bits[1], RC_FAIL);
}

}  // namespace
}  // namespace quartet::test
