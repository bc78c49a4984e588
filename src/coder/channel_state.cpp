/*
 * Prepares, swaps and frees the per-channel frame records. The decoder alternates between two
 * records per channel, so the previous frame stays readable through prev while the next one is
 * parsed. Each swap clears the gain and tonal data and copies the old joint parameters into the
 * new record. The config's records array owns the memory, while channel points at the current
 * record.
 */
#include "channel_state.h"

#include <algorithm>
#include <cstring>

#include "codec_config.h"
#include "memory.h"
#include "result.h"

namespace quartet {

void reset_frame_record(ChannelState* record) {
  std::memset(record->gain, 0, sizeof record->gain);
  record->num_tonal_groups = 0;
  std::memset(record->tonal_groups, 0, sizeof record->tonal_groups);
  record->num_tonal_components = 0;
  std::memset(record->tonal_components, 0, sizeof record->tonal_components);
}

// Sets just the entries its counts reach: gain[1..3] and wl[1..31] keep older contents, so readers
// must stop at num_bands and num_subbands.
void build_minimal_frame(ChannelState* record) {
  record->weight_index = 15;
  for (int32_t& mode : record->band_modes) mode = 3;
  record->num_bands = 1;
  record->gain[0].npoints = 0;
  record->num_tonal_groups = 0;
  record->num_subbands = 1;
  record->spectral_table_set = 0;
  record->wl[0] = 0;
}

namespace {

// The parser writes no tonal group or component beyond the counts it sets, so
// past those counts a decoder record is still zero: only the counted part is
// cleared, with the same outcome as a full reset.
void clear_counted_frame_data(ChannelState* record) {
  // The clamp keeps the clear inside the array, and stops a negative count from turning into a
  // huge size. The counts must be read here before they are zeroed below.
  const auto groups =
      static_cast<std::size_t>(std::clamp(record->num_tonal_groups, 0, MAX_TONAL_GROUPS));
  const auto components =
      static_cast<std::size_t>(std::clamp(record->num_tonal_components, 0, MAX_TONAL_COMPONENTS));
  std::memset(record->gain, 0, sizeof record->gain);
  std::memset(record->tonal_groups, 0, groups * sizeof(TonalGroup));
  std::memset(record->tonal_components, 0, components * sizeof(TonalComponent));
  record->num_tonal_groups = 0;
  record->num_tonal_components = 0;
}

}  // namespace

int32_t joint_second_of(const CodecConfig* config, int32_t channel) {
  return config->num_channels == 2 && config->stereo_mode == MODE_JOINT && channel == 1 ? 1 : 0;
}

// The two records trade places: with A current and B spare, one call makes B current with A as
// both prev and spare, and the next call returns to A. Word lengths, scale factor indices and the
// spectrum are not cleared, so they still hold values from two frames back until overwritten.
ChannelState* rotate_decoder_record(CodecConfig* config, int32_t channel) {
  ChannelState* current = config->channel[channel];
  ChannelState* next = current->spare;
  clear_counted_frame_data(next);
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

void free_channel_records(CodecConfig* config) {
  for (int32_t ch = 0; ch < 2; ++ch) {
    for (ChannelState*& record : config->records[ch]) {
      mem_free(record);
      record = nullptr;
    }
    // Not freed, as it points at one of the records just released; nulling it avoids a dangling
    // pointer.
    config->channel[ch] = nullptr;
  }
}

}  // namespace quartet
