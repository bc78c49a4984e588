// Writing a channel's data into the coded frame and placing it there.
#pragma once

#include <cstdint>

#include "channel_state.h"

namespace quartet {

inline constexpr int32_t REVERSAL_SCRATCH_BYTES = 8192;

// Writes the channel's fields from bit 0 of out. Returns the bits written, or
// RC_FAIL when they would exceed limit_bits or a code table is missing.
int32_t write_channel_data(ChannelState* record, uint8_t* out, int32_t limit_bits);

// Places a channel of `bits` bits in the frame: forwards at the channel offset,
// or byte-reversed behind channel 0 followed by fill for the second channel of
// a joint pair. Sets used_bytes and advances the channel offset. Returns the
// bits written or RC_FAIL (also when the channel would not fit in the frame).
int32_t emit_channel(ChannelState* record, int32_t bits, uint8_t* frame);

}  // namespace quartet
