// What the front ends feed the encoder after the input's end: a continuation
// of the signal that fades out for the perceptual encoder, silence for the
// reference one.
#include "api/input_tail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "encoder/strategy.h"

namespace quartet {
namespace {

constexpr int32_t AFTER = 8192;  // past the fade

double sine_at(int64_t n) {
  return 10000.0 * std::sin(2.0 * std::numbers::pi * 997.0 * n / 44100.0);
}

// The input in blocks of 1024 frames, then the continuation in pieces of
// uneven size, as a front end asks for it.
std::vector<int16_t> continue_after(const std::vector<int16_t>& input, int32_t channels,
                                    int32_t strategy) {
  auto tail = std::make_unique<InputTail>();
  start_input_tail(tail.get(), channels, strategy);
  const int64_t frames = static_cast<int64_t>(input.size()) / channels;
  for (int64_t at = 0; at < frames; at += 1024) {
    keep_input(tail.get(), input.data() + at * channels, std::min<int64_t>(1024, frames - at));
  }
  std::vector<int16_t> out(static_cast<size_t>(AFTER * channels), 1);
  for (int64_t at = 0, piece = 100; at < AFTER; at += piece, piece = 1024) {
    fill_after_end(tail.get(), out.data() + at * channels, std::min<int64_t>(piece, AFTER - at));
  }
  return out;
}

TEST(InputTail, ASineGoesOnAndFadesWhileSilenceStaysSilent) {
  // Left: a sine; right: silence. 5000 frames: more than the history holds.
  constexpr int64_t FRAMES = 5000;
  std::vector<int16_t> input(2 * FRAMES);
  for (int64_t n = 0; n < FRAMES; ++n) input[2 * n] = static_cast<int16_t>(std::lround(sine_at(n)));
  const std::vector<int16_t> tail = continue_after(input, 2, ENCODER_PERCEPTUAL);
  // The waveform carries on without a break, and it does not stop at once.
  double error = 0.0;
  for (int64_t n = 0; n < 256; ++n) {
    const double d = tail[2 * n] - sine_at(FRAMES + n);
    error += d * d;
  }
  EXPECT_LT(std::sqrt(error / 256), 1000.0);
  double power = 0.0;
  for (int64_t n = 0; n < 1024; ++n) power += double(tail[2 * n]) * tail[2 * n];
  EXPECT_GT(std::sqrt(power / 1024), 0.5 * 10000.0 / std::numbers::sqrt2);
  for (int64_t n = 0; n < AFTER; ++n) ASSERT_EQ(tail[2 * n + 1], 0) << n;
  for (int64_t n = AFTER - 1024; n < AFTER; ++n) ASSERT_EQ(tail[2 * n], 0) << n;
  // The reference encoder's frames stay as they were: silence after the end.
  for (int16_t v : continue_after(input, 2, ENCODER_REFERENCE)) ASSERT_EQ(v, 0);
}

TEST(InputTail, NoiseStaysWithinItsLevelAndShortInputsWork) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> value(-20000, 20000);
  for (int32_t frames : {3000, 300, 20, 0}) {
    SCOPED_TRACE(frames);
    std::vector<int16_t> input(frames);
    for (int16_t& v : input) v = static_cast<int16_t>(value(rng));
    const int32_t kept = std::min(frames, TAIL_HISTORY);
    double energy = 0.0;
    for (int32_t n = frames - kept; n < frames; ++n) energy += double(input[n]) * input[n];
    const double limit = kept > 0 ? 2.0 * std::sqrt(2.0 * energy / kept) + 1.0 : 0.0;
    const std::vector<int16_t> tail = continue_after(input, 1, ENCODER_PERCEPTUAL);
    for (int32_t n = 0; n < AFTER; ++n) ASSERT_LE(std::abs(tail[n]), limit) << n;
    EXPECT_EQ(tail[AFTER - 1], 0);
  }
}

}  // namespace
}  // namespace quartet
