/*
 * Turns a channel count into left and right weights per channel, then applies them to interleaved
 * frames. Both sides share one scale factor, which keeps the balance between them. The mixing loop
 * takes its channel count from the weights, so they must have been made for the layout of the
 * samples passed in.
 */
#include "downmix.h"

#include <algorithm>
#include <numeric>

namespace quartet {

namespace {

constexpr float HALF_POWER = 0.70710678f;

struct Pair {
  float left, right;
};

// Where each channel of a common layout goes.
std::vector<Pair> layout_for(int32_t channels) {
  const Pair L{1, 0}, R{0, 1}, C{HALF_POWER, HALF_POWER}, LFE{0, 0}, SL{HALF_POWER, 0},
      SR{0, HALF_POWER};
  switch (channels) {
    case 3:
      return {L, R, C};
    case 4:
      return {L, R, SL, SR};  // quad
    case 5:
      return {L, R, C, SL, SR};  // 5.0
    case 6:
      return {L, R, C, LFE, SL, SR};  // 5.1
    case 7:
      return {L, R, C, LFE, {0.5f, 0.5f}, SL, SR};  // 6.1: back centre
    case 8:
      return {L, R, C, LFE, SL, SR, SL, SR};  // 7.1
    default: {
      std::vector<Pair> pairs(static_cast<size_t>(channels));
      // Even channels go left and odd ones right, so two channels pass through unchanged.
      for (size_t i = 0; i < pairs.size(); ++i) pairs[i] = i % 2 == 0 ? L : R;
      return pairs;
    }
  }
}

}  // namespace

DownmixWeights downmix_weights(int32_t channels) {
  DownmixWeights weights;
  for (const Pair& pair : layout_for(channels)) {
    weights.left.push_back(pair.left);
    weights.right.push_back(pair.right);
  }
  const float left_sum = std::accumulate(weights.left.begin(), weights.left.end(), 0.0f);
  const float right_sum = std::accumulate(weights.right.begin(), weights.right.end(), 0.0f);
  // For 5.1 each side sums to 1 + 0.7071 + 0.7071 = 2.4142, giving a scale of about 0.4142. The
  // floor of 1 keeps a layout with smaller sums from being amplified.
  const float scale = 1.0f / std::max({left_sum, right_sum, 1.0f});
  for (float& w : weights.left) w *= scale;
  for (float& w : weights.right) w *= scale;
  return weights;
}

void downmix(const DownmixWeights& weights, const float* in, int64_t frames, float* out) {
  const size_t channels = weights.left.size();
  for (int64_t i = 0; i < frames; ++i, in += channels) {
    float left = 0, right = 0;
    for (size_t c = 0; c < channels; ++c) {
      left += weights.left[c] * in[c];
      right += weights.right[c] * in[c];
    }
    out[2 * i] = left;
    out[2 * i + 1] = right;
  }
}

}  // namespace quartet
