#include "pcm.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Four samples: limited, rounded by the processor's default mode (nearest,
// ties to even), as 32-bit integers.
inline __m128i round_four(const float* x) {
  const __m128 limited =
      _mm_min_ps(_mm_max_ps(_mm_loadu_ps(x), _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
  return _mm_cvtps_epi32(limited);
}

int32_t convert_stereo(const float* left, const float* right, int16_t* pcm, int32_t count) {
  int32_t j = 0;
  for (; j + 4 <= count; j += 4) {
    const __m128i l = round_four(left + j);
    const __m128i r = round_four(right + j);
    const __m128i pairs_low = _mm_unpacklo_epi32(l, r);
    const __m128i pairs_high = _mm_unpackhi_epi32(l, r);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + 2 * j),
                     _mm_packs_epi32(pairs_low, pairs_high));
  }
  return j;
}

int32_t convert_mono(const float* in, int16_t* pcm, int32_t count) {
  int32_t j = 0;
  for (; j + 8 <= count; j += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + j),
                     _mm_packs_epi32(round_four(in + j), round_four(in + j + 4)));
  }
  return j;
}
#else
int32_t convert_stereo(const float*, const float*, int16_t*, int32_t) { return 0; }
int32_t convert_mono(const float*, int16_t*, int32_t) { return 0; }
#endif

}  // namespace

int32_t float_to_pcm(const float* const* buffers, int16_t* pcm, int32_t count, int32_t /*format*/,
                     int32_t channels) {
  int32_t done = 0;
  if (channels == 2) done = convert_stereo(buffers[0], buffers[1], pcm, count);
  if (channels == 1) done = convert_mono(buffers[0], pcm, count);
  for (int32_t c = 0; c < channels; ++c) {
    const float* in = buffers[c];
    for (int32_t j = done; j < count; ++j) pcm[j * channels + c] = to_pcm16(in[j]);
  }
  return 0;
}

}  // namespace quartet
