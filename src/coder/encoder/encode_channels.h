// The per-channel part of one encoder frame.
#pragma once

#include <cstdint>

#include "codec_config.h"

namespace quartet {

// Rotates the records, analyses both channels and writes each into the frame
// within its budget. 0 or RC_FAIL.
int32_t encode_channels(const float* const inputs[2], uint8_t* frame, CodecConfig* config,
                        int32_t num_channels, int32_t frame_counter);

}  // namespace quartet
