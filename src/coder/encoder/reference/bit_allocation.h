// Scale factors, word lengths, tonal components and quantised lines of one
// channel under an exact bit budget.
#pragma once

#include <cstdint>

#include "channel_state.h"
#include "encoder/encoder_channel.h"

namespace quartet {

// Fills the record from the channel's 1024 spectral lines (modified in place)
// within the channel's band limit, and returns the exact bits of the
// channel's frame data, at most its budget_bits.
int32_t allocate_bits(float* spectrum, const EncoderChannel* channel, ChannelState* record);

}  // namespace quartet
