// The codec's fixed parameters as the tool names them, taken from the public
// header, and the tool's own choices.
#pragma once

#include <cstdint>
#include <string>

#include "quartet.h"

namespace quartet {

inline constexpr int32_t SAMPLE_RATE = QUARTET_SAMPLE_RATE;
inline constexpr int32_t FRAME_SAMPLES = QUARTET_FRAME_SAMPLES;  // per channel and call
inline constexpr int32_t ENCODER_DELAY = QUARTET_DELAY_SAMPLES;

inline constexpr int32_t DEFAULT_KBPS = 132;

// Sizes of per-frame working buffers.
inline constexpr int32_t MAX_CHANNELS = QUARTET_MAX_CHANNELS;
inline constexpr int32_t MAX_FRAME_BYTES = QUARTET_MAX_FRAME_BYTES;

// The table's rate closest to `kbps`; the higher one of two as close.
int32_t nearest_kbps(int64_t kbps);

// "33, 47, ..., 352"
std::string valid_rates_text();

bool is_stereo_mode(int32_t mode);
const char *stereo_mode_name(int32_t mode);

}  // namespace quartet
