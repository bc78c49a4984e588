// The decoder's configuration and frame driver.
#pragma once

#include <cstdint>

#include "codec_config.h"

namespace quartet {

// Builds everything a decoder configuration owns. 0 or RC_FAIL; a failure
// leaves what exists for destroy_decoder.
int32_t build_decoder(int32_t num_channels, int32_t stereo_mode, int32_t sample_rate,
                      int32_t per_channel_bytes, CodecConfig* config);
// Releases every member that exists. 0 or RC_FAIL.
int32_t destroy_decoder(CodecConfig* config);

// One unscrambled frame -> 2048 interleaved int16. 0 or -1; on failure
// pcm_out and the synthesis memories are untouched.
int32_t decode_frame(const uint8_t* frame, int16_t* pcm_out, CodecConfig* config);
// A frame without data: the decaying tail of the last frame. 0 or -1.
int32_t decode_empty_frame(int16_t* pcm_out, CodecConfig* config);

}  // namespace quartet
