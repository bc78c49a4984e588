// Joint-stereo band matrixing and channel weighting.
#pragma once

#include <cstdint>

#include "channel_state.h"

namespace quartet {

struct ModeCoefficients {
  float alpha;
  float beta;
};
struct WeightPair {
  float w0;
  float w1;
};
// The band modes and weighting index a joint pair's second channel carries.
struct JointChoice {
  int32_t band_modes[4];
  int32_t weight_index;
};

ModeCoefficients mode_coefficients(int32_t mode);
WeightPair weight_pair(int32_t index);

// Encoder: blocks0/blocks1 are the four newest band blocks (256 each) of each
// channel; the choice for the next frame goes to `next`.
void choose_joint_stereo(const ChannelState* r0, const ChannelState* r1,
                         const float* const blocks0[4], const float* const blocks1[4],
                         JointChoice* next);
int32_t weight_index_from_levels(float a, float b, int32_t* index);
// Matrixes the blocks, moving from the band modes from_modes to to_modes.
void matrix_bands(float* const blocks0[4], float* const blocks1[4], const int32_t from_modes[4],
                  const int32_t to_modes[4]);

// Decoder: rewrites the band signals in place with parameters from r1->prev.
void apply_joint_stereo(float* const blocks0[4], float* const blocks1[4], const ChannelState* r1);

}  // namespace quartet
