/*
 * Builds the filter prototype, both windows and the inverse transform's tables and compares chosen
 * entries exactly, so a change of even one float rounding in their computation fails.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "dsp/qmf.h"
#include "dsp/transform.h"
#include "support/reference_transforms.h"

namespace quartet {
namespace {

// The published values of the prototype, windows and transform tables, to the float.
TEST(DspTables, KnownEntries) {
  float taps[48];
  ASSERT_EQ(build_qmf_synthesis_prototype(48, taps), 0);
  EXPECT_EQ(taps[0], -2.92381392e-05f);
  EXPECT_EQ(taps[47], -2.92381392e-05f);
  EXPECT_EQ(taps[23], 0.928483188f);
  EXPECT_EQ(taps[24], 0.928483188f);

  float w[512];
  float v[512];
  ASSERT_EQ(build_window(512, 1.0, w), 0);
  ASSERT_EQ(build_synthesis_window(512, 1.0, v), 0);
  EXPECT_EQ(w[0], 9.41235885e-06f);
  EXPECT_EQ(w[511], 9.41235885e-06f);
  EXPECT_EQ(w[255], 0.999990582f);
  EXPECT_EQ(w[256], 0.999990582f);
  // The entries of v fit w[n] / (w[n]^2 + w[255 - n]^2), which is why v[255] = 1 / 0.999990582 =
  // 1.00000942 rises above 1.
  EXPECT_EQ(v[0], 9.4125362e-06f);
  EXPECT_EQ(v[255], 1.00000942f);
  EXPECT_EQ(v[127], 0.993826628f);

  const TransformTables& t = inverse_transform_tables();
  EXPECT_EQ(t.post_a[0], 0.492328048f);
  EXPECT_EQ(t.post_b[0], 0.507667243f);
  EXPECT_EQ(t.post_c[0], 0.501475155f);
  EXPECT_EQ(t.post_d[0], 0.498407185f);
  // Indices are reversed over 7 bits: 0000001 becomes 1000000, which is 64, and 127 stays itself.
  EXPECT_EQ(t.bitrev_tab[1], 64);
  EXPECT_EQ(t.bitrev_tab[127], 127);
}

}  // namespace
}  // namespace quartet
