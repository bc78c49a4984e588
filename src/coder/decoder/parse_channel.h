// The channel syntax: one channel's fields into its current record.
#pragma once

#include <cstdint>

#include "channel_state.h"

namespace quartet {

// Reads one channel from bit 0 of data into the record. Returns the bits read,
// or RC_FAIL for a frame the syntax rejects. data must hold CHANNEL_READ_BYTES
// bytes (channel_limits.h). Fields read before a failure stay in the record.
int32_t parse_channel(ChannelState* record, const uint8_t* data);

}  // namespace quartet
