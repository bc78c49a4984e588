/*
 * Joins a low and a high band into one signal of twice the band length, in integer arithmetic.
 * Each merge call trims the two histories, appends the rounded half sums and half differences of
 * the new band samples as 16-bit values, and lets the filter run its 24 taps over them. Both merge
 * calls share these histories, so calls on one object must follow the order of the signal.
 */
#include "support/fixed_merge_model.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/qmf.h"

namespace quartet::test {

namespace {

int16_t limit16(int64_t value) {
  if (value > 32767) return 32767;
  if (value < -32768) return -32768;
  return static_cast<int16_t>(value);
}

int16_t round_limited(double value) {
  // Rounding comes before the limits: 32767.5 rounds to 32768 and is then held at 32767.
  const double rounded = std::nearbyint(value);  // halves to even
  if (rounded > 32767.0) return 32767;
  if (rounded < -32768.0) return -32768;
  return static_cast<int16_t>(rounded);
}

}  // namespace

// The 23 zeros complete the first 24-tap window, which ends at the first new value. Even prototype
// taps go to the sums, odd ones to the differences, both scaled by 65536.
FixedMergeModel::FixedMergeModel(int32_t count)
    : half_(count / 2), sum_(23, 0), difference_(23, 0) {
  float h[QMF_TAPS];
  build_qmf_analysis_prototype(QMF_TAPS, h);
  for (int32_t j = 0; j < 24; ++j) {
    sum_taps_[j] = static_cast<int32_t>(std::lround(65536.0 * h[2 * j]));
    difference_taps_[j] = static_cast<int32_t>(std::lround(65536.0 * h[2 * j + 1]));
  }
}

std::vector<int32_t> FixedMergeModel::merge_floats(const float* low, const float* high) {
  start_call();
  for (int32_t k = 0; k < half_; ++k) {
    sum_.push_back(round_limited(0.5 * (static_cast<double>(low[k]) + high[k])));
    difference_.push_back(round_limited(0.5 * (static_cast<double>(low[k]) - high[k])));
  }
  return filter();
}

std::vector<float> FixedMergeModel::merge_q14(const int32_t* low, const int32_t* high) {
  start_call();
  for (int32_t k = 0; k < half_; ++k) {
    // The halving drops the lowest bit before the two are added, and 8192 rounds the later shift.
    // For low = high = 16384, a and b are 8192, the sum gives 24576 >> 14 = 1 and the difference
    // 8192 >> 14 = 0.
    const int64_t a = low[k] >> 1;
    const int64_t b = high[k] >> 1;
    sum_.push_back(limit16((a + b + 8192) >> 14));
    difference_.push_back(limit16((a - b + 8192) >> 14));
  }
  std::vector<float> out;
  for (int32_t value : filter()) out.push_back(static_cast<float>(value) * (1.0f / 16384.0f));
  return out;
}

void FixedMergeModel::start_call() {
  // Before the first call there are just 23 values and nothing is erased; later this drops the
  // half_ oldest.
  sum_.erase(sum_.begin(), sum_.end() - 23);
  difference_.erase(difference_.begin(), difference_.end() - 23);
}

std::vector<int32_t> FixedMergeModel::filter() {
  std::vector<int32_t> out(2 * half_);
  for (int32_t k = 0; k < half_; ++k) {
    int64_t even = 0;
    int64_t odd = 0;
    for (int32_t j = 0; j < 24; ++j) {
      even += static_cast<int64_t>(difference_taps_[j]) * difference_[k + j];
      odd += static_cast<int64_t>(sum_taps_[j]) * sum_[k + j];
    }
    // The flag stays set for the object's life once a sum does not survive the cast to 32 bits.
    if (even != static_cast<int32_t>(even) || odd != static_cast<int32_t>(odd)) overflowed_ = true;
    out[2 * k] = static_cast<int32_t>(even);
    out[2 * k + 1] = static_cast<int32_t>(odd);
  }
  return out;
}

}  // namespace quartet::test
