/*
 * Makes a channel's spare record the current one for the next frame, cleared up to its own counts
 * and given the few values carried over from the outgoing record.
 */
#include "decoder/swap_records.h"

#include <algorithm>
#include <cstring>

namespace quartet {

namespace {

void clear_counted_frame_data(ChannelState* record) {
  // Clamped so that a count out of range cannot make the clears below run past the arrays.
  const auto groups = static_cast<std::size_t>(
      std::clamp(record->num_tonal_groups, 0, MAX_TONAL_GROUPS));
  const auto components = static_cast<std::size_t>(
      std::clamp(record->num_tonal_components, 0, MAX_TONAL_COMPONENTS));
  std::memset(record->gain, 0, sizeof record->gain);
  std::memset(record->tonal_groups, 0, groups * sizeof(TonalGroup));
  std::memset(record->tonal_components, 0, components * sizeof(TonalComponent));
  record->num_tonal_groups = 0;
  record->num_tonal_components = 0;
}

}  // namespace

ChannelState* swap_decoder_records(CodecConfig* config, int32_t channel) {
  ChannelState* current = config->channel[channel];
  ChannelState* next = current->spare;
  clear_counted_frame_data(next);
  // Two records alternate: with A current and B spare, B becomes current with A as both prev and
  // spare, so the next swap returns A.
  next->prev = current;
  next->spare = current;
  std::memcpy(next->prev_band_modes, current->band_modes, sizeof next->prev_band_modes);
  next->prev_weight_index = current->weight_index;
  next->prev_num_bands = current->num_bands;
  config->channel[channel] = next;
  next->joint_second = joint_second_of(config, channel);
  next->rejected = 0;
  return next;
}

}  // namespace quartet
