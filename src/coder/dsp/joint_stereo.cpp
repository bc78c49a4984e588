// Joint-stereo band matrixing (encoder) and its inverse with channel weighting (decoder).
#include "dsp/joint_stereo.h"

#include <cmath>
#include <cstdint>

namespace quartet {

namespace {

constexpr int32_t BANDS = 4;
constexpr int32_t BLOCK = 256;
constexpr int32_t TRANSITION = 8;
constexpr int32_t NO_WEIGHTING = 15;
constexpr int32_t PLAIN_MODE = 3;

// Moves from the previous block's value a to the block's own b over the first 8 samples.
float interp(float a, float b, int32_t i) {
  if (i >= TRANSITION) return b;
  const float t = static_cast<float>(i) * 0.125f;
  return (1.0f - t) * a + t * b;
}

float mean_magnitude(const float* block) {
  float sum = 0.0f;
  for (int32_t i = 0; i < BLOCK; ++i) sum += std::fabs(block[i]);
  return sum * 0.00390625f;
}

int32_t choose_band_mode(float s0, float s1, int32_t coded_mode, bool coded_by_second) {
  if (s0 == 0.0f && s1 == 0.0f) return coded_mode;
  float a = 30000.0f;
  float b = 30000.0f;
  if (coded_by_second) {
    a = coded_mode == 0 ? 4.0f : 8.0f;
    b = coded_mode == 1 ? 4.0f : 8.0f;
  }
  if (a * s0 <= s1) return 0;
  if (b * s1 <= s0) return 1;
  return PLAIN_MODE;
}

WeightPair unit_or_weights(bool coded, int32_t index) {
  return coded ? WeightPair{1.0f, 1.0f} : weight_pair(index);
}

}  // namespace

ModeCoefficients mode_coefficients(int32_t mode) {
  switch (mode) {
    case 0:
      return {0.0f, 2.0f};
    case 1:
      return {2.0f, 2.0f};
    default:
      return {1.0f, 1.0f};  // 2 is read as 3, the plain sum and difference
  }
}

// Bit 3 names the louder channel; the quieter one gets (x & 7) sevenths and
// the louder one keeps w0^2 + w1^2 = 2.
WeightPair weight_pair(int32_t index) {
  if (index == NO_WEIGHTING) return {1.0f, 1.0f};
  const float d = static_cast<float>(index & 7) * 0.14285715f;
  const auto e = static_cast<float>(std::sqrt(2.0f - d * d));
  if ((index & 8) != 0) return {e, d};
  return {d, e};
}

int32_t weight_index_from_levels(float a, float b, int32_t* index) {
  const float total = a + b;
  if (total == 0.0f) {
    *index = NO_WEIGHTING;
    return *index;
  }
  const float q = a < b ? 2.0f * a / total : 2.0f * b / total;
  const int32_t louder_first = a < b ? 0 : 8;
  const auto i = static_cast<int32_t>(q * 7.0 + 0.5);
  *index = i >= 7 ? NO_WEIGHTING : (i | louder_first);
  return *index;
}

void choose_joint_stereo(const ChannelState* r0, const ChannelState* r1,
                         const float* const blocks0[4], const float* const blocks1[4],
                         JointChoice* next) {
  float s0[BANDS];
  float s1[BANDS];
  for (int32_t k = 0; k < BANDS; ++k) {
    s0[k] = mean_magnitude(blocks0[k]);
    s1[k] = mean_magnitude(blocks1[k]);
    next->band_modes[k] = choose_band_mode(s0[k], s1[k], r1->band_modes[k], k < r1->num_bands);
  }

  if (r1->num_bands >= BANDS) {
    next->weight_index = NO_WEIGHTING;
    return;
  }
  // A band only the first channel codes must be a plain sum for weighting to apply.
  for (int32_t k = r1->num_bands; k < r0->num_bands && k < BANDS; ++k) {
    if (next->band_modes[k] != PLAIN_MODE) {
      next->weight_index = NO_WEIGHTING;
      return;
    }
  }
  float level0 = 0.0f;
  float level1 = 0.0f;
  for (int32_t k = r1->num_bands; k < BANDS; ++k) {
    level0 += s0[k];
    level1 += s1[k];
  }
  const auto uncoded = static_cast<float>(BANDS - r1->num_bands);
  weight_index_from_levels(level0 / uncoded, level1 / uncoded, &next->weight_index);
}

void matrix_bands(float* const blocks0[4], float* const blocks1[4], const int32_t from_modes[4],
                  const int32_t to_modes[4]) {
  for (int32_t k = 0; k < BANDS; ++k) {
    const ModeCoefficients from = mode_coefficients(from_modes[k]);
    const ModeCoefficients to = mode_coefficients(to_modes[k]);
    float* ch0 = blocks0[k];
    float* ch1 = blocks1[k];
    for (int32_t i = 0; i < TRANSITION; ++i) {
      const float alpha = interp(from.alpha, to.alpha, i);
      const float beta = interp(from.beta, to.beta, i);
      const float left = ch0[i];
      const float right = ch1[i];
      ch0[i] = (left + right) * 0.5f;
      ch1[i] = ((2.0f - alpha) / beta * left - (alpha / beta) * right) * 0.5f;
    }
    // After the transition the coefficients hold still: divided once.
    const float of_left = (2.0f - to.alpha) / to.beta;
    const float of_right = to.alpha / to.beta;
    for (int32_t i = TRANSITION; i < BLOCK; ++i) {
      const float left = ch0[i];
      const float right = ch1[i];
      ch0[i] = (left + right) * 0.5f;
      ch1[i] = (of_left * left - of_right * right) * 0.5f;
    }
  }
}

namespace {

// L = alpha M + beta S into channel 0 and 2M - L into channel 1; the
// coefficients are constant after the transition.
void unmatrix_band(float* __restrict ch0, float* __restrict ch1, ModeCoefficients from,
                   ModeCoefficients to) {
  for (int32_t i = 0; i < TRANSITION; ++i) {
    const float alpha = interp(from.alpha, to.alpha, i);
    const float beta = interp(from.beta, to.beta, i);
    const float mid = ch0[i];
    const float left = alpha * mid + beta * ch1[i];
    ch0[i] = left;
    ch1[i] = 2.0f * mid - left;
  }
  for (int32_t i = TRANSITION; i < BLOCK; ++i) {
    const float mid = ch0[i];
    const float left = to.alpha * mid + to.beta * ch1[i];
    ch0[i] = left;
    ch1[i] = 2.0f * mid - left;
  }
}

// A steady weight of 1 leaves the samples as they are.
void weight_band(float* samples, float from, float to) {
  for (int32_t i = 0; i < TRANSITION; ++i) samples[i] *= interp(from, to, i);
  if (to == 1.0f) return;
  for (int32_t i = TRANSITION; i < BLOCK; ++i) samples[i] *= to;
}

}  // namespace

// The parameters of the block leaving now are those of the previous frame's record.
void apply_joint_stereo(float* const blocks0[4], float* const blocks1[4], const ChannelState* r1) {
  const ChannelState* p = r1->prev;
  for (int32_t k = 0; k < BANDS; ++k) {
    unmatrix_band(blocks0[k], blocks1[k], mode_coefficients(p->prev_band_modes[k]),
                  mode_coefficients(p->band_modes[k]));
  }
  for (int32_t k = 0; k < BANDS; ++k) {
    const WeightPair from = unit_or_weights(k < p->prev_num_bands, p->prev_weight_index);
    const WeightPair to = unit_or_weights(k < p->num_bands, p->weight_index);
    weight_band(blocks0[k], from.w0, to.w0);
    weight_band(blocks1[k], from.w1, to.w1);
  }
}

}  // namespace quartet
