// A channel's 1024 spectral lines from its quantised subbands and tonal components.
#pragma once

#include <cstdint>

#include "channel_state.h"

namespace quartet {

// Writes all 1024 lines of out. 0, or RC_FAIL for a word length or
// scale-factor index outside its table.
int32_t reconstruct_spectrum(const ChannelState* record, float* out);

}  // namespace quartet
