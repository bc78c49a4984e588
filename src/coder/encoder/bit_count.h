// Exact sizes, in bits, of the fields of a channel's frame data.
#pragma once

#include <cstdint>

#include "channel_state.h"

namespace quartet {

int32_t count_header_bits(const ChannelState* record);
int32_t count_gain_bits(const ChannelState* record);
// The last three answer RC_FAIL when a code table is missing or a values code
// lies outside 0..7.
int32_t count_tonal_bits(const ChannelState* record);
int32_t count_spectrum_bits(const ChannelState* record);
int32_t count_frame_bits(const ChannelState* record);

// Lines a tonal component carries: values_code + 1, cut at the end of the spectrum.
int32_t tonal_component_lines(int32_t values_code, int32_t position);

}  // namespace quartet
