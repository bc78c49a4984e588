// Finds a channel's data in the frame and parses it.
#pragma once

#include <cstdint>

#include "channel_state.h"

namespace quartet {

// Reads the channel at the configuration's channel_offset (or, for channel 1
// of a joint pair, the byte-reversed data behind the fill) into the record,
// then advances channel_offset. Returns the bits read or RC_FAIL.
int32_t read_channel(const uint8_t* frame, ChannelState* record);

}  // namespace quartet
