// What the encoder keeps of each channel beyond what a frame says.
#pragma once

#include <cstdint>

#include "channel_state.h"
#include "dsp/joint_stereo.h"

namespace quartet {

struct CodecConfig;

struct EncoderChannel {
  int32_t budget_bytes;  // the channel's share of a frame
  int32_t budget_bits;   // of the budget period
  int32_t spent_bits;    // of the budget period so far
  // The band limit: subbands and QMF bands a frame may code.
  int32_t max_subbands;
  int32_t max_bands;
  // Channel 1 of a joint pair: the parameters the next frame carries.
  JointChoice next_joint;
  // Largest magnitude of each band's current block, last frame and this one.
  float prev_block_peak[4];
  float block_peak[4];
};

// The record swap of the encoder (a ring of three records): the new record
// takes the joint parameters chosen for it, and the block peaks move one
// frame older. Returns the new record.
ChannelState* rotate_encoder_record(CodecConfig* config, int32_t channel);

}  // namespace quartet
