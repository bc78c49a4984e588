/*
 * Pins the conversion between one float buffer per channel and interleaved 16-bit PCM, in both
 * directions. The floats are already at integer scale, so 2.0f corresponds to sample value 2 and
 * nothing is normalised to 1.0. The float_to_pcm tests cover rounding, limits and channel order;
 * the pcm_to_float test covers the returned frame count and the filling of a short frame.
 */
#include "pcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quartet {
namespace {

TEST(Pcm, FloatToPcmRoundsTiesToEvenThenClips) {
  const float in[] = {32767.5f, 2.5f, 3.5f, -40000.0f, -2.5f, -32768.5f, 40000.0f, 0.49f};
  const int16_t expected[] = {32767, 2, 4, -32768, -2, -32768, 32767, 0};
  const float* buffers[] = {in};
  int16_t out[8];
  EXPECT_EQ(float_to_pcm(buffers, out, 8, PCM_FORMAT_S16, 1), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << in[i];
}

// The vector path and the scalar tail agree on every rounding and limit.
TEST(Pcm, EveryBlockPositionConvertsAlike) {
  // Fifteen values are a multiple of neither 4 nor 8, so blocks of either size leave a tail.
  // Channel b holds them reversed: the NaN sits at index 8 in a and at index 6 in b. NaN is
  // expected to come out as -32768.
  const float cases[] = {32767.5f,      2.5f, 3.5f, -40000.0f, -2.5f,    -32768.5f, 1e30f, -0.5f,
                         std::nanf(""), 0.5f, 1.5f, -1.5f,     32766.5f, -32767.5f, 7.49f};
  const int16_t expected[] = {32767,  2, 4, -32768, -2,    -32768, 32767, 0,
                              -32768, 0, 2, -2,     32766, -32768, 7};
  constexpr int N = 15;
  for (int channels : {1, 2}) {
    std::vector<float> a(N), b(N);
    for (int i = 0; i < N; ++i) {
      a[i] = cases[i];
      b[i] = cases[N - 1 - i];
    }
    const float* buffers[] = {a.data(), b.data()};
    std::vector<int16_t> out(static_cast<size_t>(N) * channels);
    ASSERT_EQ(float_to_pcm(buffers, out.data(), N, PCM_FORMAT_S16, channels), 0);
    for (int i = 0; i < N; ++i) {
      EXPECT_EQ(out[i * channels], expected[i]) << channels << " " << i;
      if (channels == 2) {
        EXPECT_EQ(out[i * 2 + 1], expected[N - 1 - i]) << i;
      }
    }
  }
}

TEST(Pcm, StereoOutputInterleaves) {
  const float left[] = {1, 2, 3};
  const float right[] = {-1, -2, -3};
  const float* buffers[] = {left, right};
  int16_t out[6];
  ASSERT_EQ(float_to_pcm(buffers, out, 3, PCM_FORMAT_S16, 2), 0);
  const int16_t expected[] = {1, -1, 2, -2, 3, -3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]);
}

TEST(Pcm, PcmToFloatPadsShortFramesWithZeros) {
  std::vector<int16_t> pcm(1400);
  // Even indices feed the left channel, so left[1] is pcm[2], which is 2.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i % 2 ? -32768 : i);
  std::vector<float> left(1024, 7.0f), right(1024, 7.0f);
  float* buffers[] = {left.data(), right.data()};
  // 1400 interleaved samples over 2 channels make 700 frames; the 7.0f prefill shows that the rest
  // is really overwritten.
  EXPECT_EQ(pcm_to_float(1400, buffers, pcm.data(), 1024, PCM_FORMAT_S16, 2), 700);
  EXPECT_EQ(left[1], 2.0f);
  EXPECT_EQ(right[0], -32768.0f);
  for (int j = 700; j < 1024; ++j) {
    ASSERT_EQ(left[j], 0.0f);
    ASSERT_EQ(right[j], 0.0f);
  }
  EXPECT_EQ(pcm_to_float(0, buffers, nullptr, 1024, PCM_FORMAT_S16, 2), 0);
  EXPECT_EQ(left[0], 0.0f);
}

}  // namespace
}  // namespace quartet
