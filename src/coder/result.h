// Shared constants of the codec core.
#pragma once

#include <cstdint>

#include "quartet.h"  // the stream parameters and stereo modes

namespace quartet {

// Failure result of internal operations; float accessors answer RC_FAIL_F.
inline constexpr int32_t RC_FAIL = -999999;
inline constexpr float RC_FAIL_F = -999999.0f;

// Fill byte behind the second channel of a joint frame.
inline constexpr uint8_t FILL_BYTE = 0xF8;

inline constexpr int32_t FRAME_SAMPLES = QUARTET_FRAME_SAMPLES;  // per channel and frame
inline constexpr int32_t CODED_CHANNELS = 2;                     // the core always codes a pair
inline constexpr int32_t NUM_QMF_BANDS = 4;
inline constexpr int32_t BAND_SAMPLES = 256;
inline constexpr int32_t NUM_SUBBANDS = 32;
inline constexpr int32_t SAMPLE_RATE = QUARTET_SAMPLE_RATE;
inline constexpr int32_t MAX_FRAME_BYTES = QUARTET_MAX_FRAME_BYTES;

}  // namespace quartet
