// Conversion between interleaved 16-bit PCM and per-channel float buffers.
#pragma once

#include <cstdint>

namespace quartet {

inline constexpr int32_t PCM_FORMAT_S16 = 2;

int32_t pcm_to_float(int32_t total, float* const* buffers, const int16_t* pcm, int32_t length,
                     int32_t format, int32_t channels);
int32_t float_to_pcm(const float* const* buffers, int16_t* pcm, int32_t count, int32_t format,
                     int32_t channels);

}  // namespace quartet
