// Mixing more than two channels down to stereo. The channels are taken in the
// order of WAV's channel mask (front left, front right, centre, LFE, back
// left, back right, side left, side right); the LFE is left out, centre and
// surround channels go in at -3 dB, and the mix is scaled so that it cannot
// clip.
#pragma once

#include <cstdint>
#include <vector>

namespace quartet {

struct DownmixWeights {
  std::vector<float> left, right;  // one weight per source channel
};

DownmixWeights downmix_weights(int32_t channels);

// `in` holds `frames` frames of weights.left.size() channels; `out` gets stereo.
void downmix(const DownmixWeights& weights, const float* in, int64_t frames, float* out);

}  // namespace quartet
