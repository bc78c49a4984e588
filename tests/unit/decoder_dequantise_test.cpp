// Quantised subbands and tonal components to spectral lines.
#include <gtest/gtest.h>

#include <vector>

#include "decoder/dequantise.h"
#include "unit/decoder_frames.h"

namespace quartet::test {
namespace {

// Feeds hand-set quantised values to reconstruct_spectrum and checks the 1024 float lines it
// writes. Each test edits the channel state that the fixture prepared, may add tonal components to
// it, then compares lines inside and just outside the coded range. The expected step is the scale
// factor's value divided by the word length's largest magnitude plus one half: 1 / 1.5 for word
// length 1 at scale factor 15. The decoder is built just to supply that state; no frame is parsed.
class ReconstructSpectrum : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(decoder.built());
    r = decoder.config().channel[0];
    r->num_bands = 1;
    r->num_subbands = 1;
    r->wl[0] = 0;
    // A value that no test expects, so a line left unwritten shows up where 0 is due.
    lines.assign(1024, 123.0f);
  }
  TonalComponent& add_component(int32_t wl, int32_t values_code, int32_t position, int32_t sf,
                                std::vector<int32_t> values) {
    // Each call opens a new group with a single component in it, and the block list ties the two
    // together by index.
    TonalGroup& g = r->tonal_groups[r->num_tonal_groups++];
    g.wl = wl;
    g.values_code = values_code;
    const int32_t block = position / 64;
    const int32_t index = r->num_tonal_components++;
    g.block_components[block][g.block_count[block]++] = index;
    TonalComponent& c = r->tonal_components[index];
    c.position = position;
    c.sf_index = sf;
    std::copy(values.begin(), values.end(), c.values);
    return c;
  }

  Decoder decoder{384, MODE_SEPARATE};
  ChannelState* r = nullptr;
  std::vector<float> lines;
};

TEST_F(ReconstructSpectrum, NothingCodedGivesZeros) {
  ASSERT_EQ(reconstruct_spectrum(r, lines.data()), 0);
  EXPECT_EQ(lines, std::vector<float>(1024, 0.0f));
}

TEST_F(ReconstructSpectrum, WordLength1AtScaleFactor15IsTwoThirds) {
  r->num_subbands = 2;
  r->wl[1] = 1;
  r->sf_index[1] = 15;
  const int32_t q[8] = {-1, 0, 1, 1, 0, 0, -1, 1};
  std::copy(q, q + 8, r->qspectrum + 8);
  ASSERT_EQ(reconstruct_spectrum(r, lines.data()), 0);
  const float step = static_cast<float>(1.0 / 1.5);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(lines[8 + i], q[i] * step) << i;
  EXPECT_EQ(lines[7], 0.0f);
  EXPECT_EQ(lines[16], 0.0f);
}

TEST_F(ReconstructSpectrum, LargestStepIs65536Over31AndAHalf) {
  r->num_subbands = 32;
  for (int32_t j = 0; j < 32; ++j) r->wl[j] = 0;
  r->wl[31] = 7;
  r->sf_index[31] = 63;
  r->qspectrum[1023] = -31;
  r->qspectrum[896] = 1;
  ASSERT_EQ(reconstruct_spectrum(r, lines.data()), 0);
  EXPECT_EQ(lines[896], static_cast<float>(65536.0 / 31.5));
  EXPECT_EQ(lines[1023], -31.0f * static_cast<float>(65536.0 / 31.5));
}

TEST_F(ReconstructSpectrum, UncodedSubbandsBetweenCodedOnesStayZero) {
  r->num_subbands = 3;
  r->wl[0] = 2;
  r->wl[1] = 0;
  r->wl[2] = 2;
  r->sf_index[0] = r->sf_index[2] = 15;
  // Subband 1 gets nonzero values as well, although its word length is 0: they must be ignored,
  // not scaled.
  std::fill(r->qspectrum, r->qspectrum + 24, 2);
  ASSERT_EQ(reconstruct_spectrum(r, lines.data()), 0);
  EXPECT_EQ(lines[0], 2.0f * static_cast<float>(1.0 / 2.5));
  EXPECT_EQ(lines[8], 0.0f);
  EXPECT_EQ(lines[16], lines[0]);
  EXPECT_EQ(lines[24], 0.0f);  // above the coded subbands
}

TEST_F(ReconstructSpectrum, ComponentAtLine1020ReachesTheTopOnly) {
  r->num_bands = 4;
  // Value code 7 means eight values, but only four lines remain from 1020 on; the last four must
  // not be written past the output.
  add_component(3, 7, 1020, 18, {1, 2, 3, -3, 0, 0, 0, 0});
  ASSERT_EQ(reconstruct_spectrum(r, lines.data()), 0);
  const float step = static_cast<float>(2.0 / 3.5);
  EXPECT_EQ(lines[1019], 0.0f);
  EXPECT_EQ(lines[1020], step);
  EXPECT_EQ(lines[1022], 3.0f * step);
  EXPECT_EQ(lines[1023], -3.0f * step);
}

TEST_F(ReconstructSpectrum, ComponentAddsToItsSubbandsLines) {
  r->wl[0] = 1;
  r->sf_index[0] = 15;
  r->qspectrum[2] = 1;
  r->qspectrum[3] = -1;
  add_component(2, 1, 2, 15, {2, 1});
  ASSERT_EQ(reconstruct_spectrum(r, lines.data()), 0);
  const float subband_step = static_cast<float>(1.0 / 1.5);
  const float tonal_step = static_cast<float>(1.0 / 2.5);
  // In numbers: 2/3 + 2 * 0.4 = 1.467 here, and -2/3 + 0.4 = -0.267 on the next line.
  EXPECT_EQ(lines[2], subband_step + 2.0f * tonal_step);
  EXPECT_EQ(lines[3], -subband_step + tonal_step);
  EXPECT_EQ(lines[4], 0.0f);
}

TEST_F(ReconstructSpectrum, ComponentsOfBlocksAboveTheCodedBandsAreNotAdded) {
  add_component(2, 0, 300, 15, {1});  // block 4, band 1; the channel codes one band
  ASSERT_EQ(reconstruct_spectrum(r, lines.data()), 0);
  EXPECT_EQ(lines[300], 0.0f);
}

TEST_F(ReconstructSpectrum, IndicesOutsideTheTablesFail) {
  r->wl[0] = 8;
  EXPECT_EQ(reconstruct_spectrum(r, lines.data()), RC_FAIL);
  // Back in range, so the second failure comes from the scale factor alone.
  r->wl[0] = 3;
  r->sf_index[0] = 64;
  EXPECT_EQ(reconstruct_spectrum(r, lines.data()), RC_FAIL);
}

// The lines rebuilt before a failing subband stay; every line from it on is 0,
// whatever the output held before.
TEST_F(ReconstructSpectrum, AFailingSubbandKeepsTheLinesBeforeIt) {
  r->num_subbands = 3;
  r->wl[0] = 1;
  r->sf_index[0] = 15;
  std::fill(r->qspectrum, r->qspectrum + 8, 1);
  r->wl[2] = 8;
  ASSERT_EQ(reconstruct_spectrum(r, lines.data()), RC_FAIL);
  const float step = static_cast<float>(1.0 / 1.5);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(lines[i], step) << i;
  for (int32_t i = 8; i < 1024; ++i) ASSERT_EQ(lines[i], 0.0f) << i;
}

}  // namespace
}  // namespace quartet::test
