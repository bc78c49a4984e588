#include "pcm.h"

#include <cmath>

#include "kernel_table.h"

namespace quartet {

int32_t pcm_to_float(int32_t total, float* const* buffers, const int16_t* pcm, int32_t length,
                     int32_t /*format*/, int32_t channels) {
  const int32_t n = total / channels;
  for (int32_t c = 0; c < channels; ++c) {
    float* out = buffers[c];
    for (int32_t j = 0; j < n; ++j) out[j] = static_cast<float>(pcm[j * channels + c]);
    for (int32_t j = n; j < length; ++j) out[j] = 0.0f;
  }
  return n;
}

namespace {

// Nearest integer, ties to even, then limited to 16 bits. Limiting first gives
// the same result and keeps the conversion defined for any float (NaN gives
// the lower limit).
inline float limit(float x) {
  if (!(x >= -32768.0f)) return -32768.0f;
  return x > 32767.0f ? 32767.0f : x;
}

inline int16_t to_pcm16(float x) { return static_cast<int16_t>(std::nearbyint(limit(x))); }

}  // namespace

void float_to_pcm_generic(const float* const* buffers, int16_t* pcm, int32_t count,
                          int32_t channels) {
  for (int32_t c = 0; c < channels; ++c) {
    const float* in = buffers[c];
    for (int32_t j = 0; j < count; ++j) pcm[j * channels + c] = to_pcm16(in[j]);
  }
}

void float_to_pcm_tail(const float* const* buffers, int16_t* pcm, int32_t done, int32_t count,
                       int32_t channels) {
  if (done == count) return;
  const float* rest[2] = {buffers[0] + done, channels == 2 ? buffers[1] + done : nullptr};
  float_to_pcm_generic(rest, pcm + done * channels, count - done, channels);
}

int32_t float_to_pcm(const float* const* buffers, int16_t* pcm, int32_t count, int32_t /*format*/,
                     int32_t channels) {
  kernels().float_to_pcm_kernel(buffers, pcm, count, channels);
  return 0;
}

}  // namespace quartet
