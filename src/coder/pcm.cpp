#include "pcm.h"

#include <cmath>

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
// the same result and keeps the conversion defined for any float.
inline int16_t to_pcm16(float x) {
  const float limited = std::fmin(std::fmax(x, -32768.0f), 32767.0f);
  return static_cast<int16_t>(std::lrint(limited));
}
}  // namespace

int32_t float_to_pcm(const float* const* buffers, int16_t* pcm, int32_t count, int32_t /*format*/,
                     int32_t channels) {
  for (int32_t c = 0; c < channels; ++c) {
    const float* in = buffers[c];
    for (int32_t j = 0; j < count; ++j) pcm[j * channels + c] = to_pcm16(in[j]);
  }
  return 0;
}

}  // namespace quartet
