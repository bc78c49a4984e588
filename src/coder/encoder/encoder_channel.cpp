/*
 * Advances a channel's ring of records by one step, reusing the spare record for the new frame.
 */
#include "encoder/encoder_channel.h"

#include <cstring>

#include "codec_config.h"

namespace quartet {

ChannelState* rotate_encoder_record(CodecConfig* config, int32_t channel) {
  ChannelState* current = config->channel[channel];
  EncoderChannel* e = config->encoder_channels[channel];
  ChannelState* next = current->spare;
  reset_frame_record(next);
  next->prev = current;
  // With records A, B and C as current, prev and spare, C takes over with prev A and spare B.
  next->spare = current->prev;
  std::memcpy(next->band_modes, e->next_joint.band_modes, sizeof next->band_modes);
  next->weight_index = e->next_joint.weight_index;
  std::memcpy(e->prev_block_peak, e->block_peak, sizeof e->prev_block_peak);
  std::memset(e->block_peak, 0, sizeof e->block_peak);
  config->channel[channel] = next;
  next->joint_second = joint_second_of(config, channel);
  return next;
}

}  // namespace quartet
