// The encoder's configuration and frame driver.
#pragma once

#include <cstdint>

#include "codec_config.h"
#include "encoder/encoder_channel.h"

namespace quartet {

int32_t init_encoder_state(int32_t num_channels, int32_t stereo_mode, int32_t sample_rate,
                           int32_t budget_period, const int32_t* channel_bytes,
                           const int32_t* band_limit_hz, CodecConfig* config);
// The subbands and QMF bands that carry lines up to band_limit_hz.
void set_band_limit(int32_t sample_rate, int32_t band_limit_hz, EncoderChannel* channel);
// Releases every member that exists. 0 or RC_FAIL.
int32_t free_encoder_state(CodecConfig* config);

// pcm: sample_count interleaved int16 (2048 for a full frame) or null with 0.
// Writes output_bytes bytes. 0 frame produced, 1 produced and drained, -1 failure.
int32_t encode_frame(const int16_t* pcm, uint8_t* frame_out, CodecConfig* config,
                     int32_t sample_count, int32_t frame_counter);

}  // namespace quartet
