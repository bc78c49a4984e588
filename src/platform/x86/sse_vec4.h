// Four single-precision SSE lanes for the fast transform: the same operations
// in the same order as the generic lanes of dsp/dct4_vec4.h.
#pragma once

#include <xmmintrin.h>

namespace quartet {

struct SseVec4 {
  __m128 v;

  static SseVec4 load(const float* p) { return {_mm_loadu_ps(p)}; }
  void store(float* p) const { _mm_storeu_ps(p, v); }
  SseVec4 reversed() const { return {_mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3))}; }

  friend SseVec4 operator+(SseVec4 a, SseVec4 b) { return {_mm_add_ps(a.v, b.v)}; }
  friend SseVec4 operator-(SseVec4 a, SseVec4 b) { return {_mm_sub_ps(a.v, b.v)}; }
  friend SseVec4 operator*(SseVec4 a, SseVec4 b) { return {_mm_mul_ps(a.v, b.v)}; }
  // Flips the sign bit, as scalar negation does (also of zeros).
  friend SseVec4 operator-(SseVec4 a) { return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }
  friend SseVec4 even_lanes(SseVec4 a, SseVec4 b) {
    return {_mm_shuffle_ps(a.v, b.v, _MM_SHUFFLE(2, 0, 2, 0))};
  }
  friend SseVec4 odd_lanes_reversed(SseVec4 a, SseVec4 b) {
    return {_mm_shuffle_ps(b.v, a.v, _MM_SHUFFLE(1, 3, 1, 3))};
  }
  friend SseVec4 interleave_low(SseVec4 a, SseVec4 b) { return {_mm_unpacklo_ps(a.v, b.v)}; }
  friend SseVec4 interleave_high(SseVec4 a, SseVec4 b) { return {_mm_unpackhi_ps(a.v, b.v)}; }
  friend void transpose(SseVec4& r0, SseVec4& r1, SseVec4& r2, SseVec4& r3) {
    _MM_TRANSPOSE4_PS(r0.v, r1.v, r2.v, r3.v);
  }
};

}  // namespace quartet
