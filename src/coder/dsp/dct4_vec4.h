// Four single-precision lanes for the fast transform: SSE on x86, plain
// arrays elsewhere. Both forms do the same operations in the same order, so
// they give the same results where the compiler does not fuse multiply-adds.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE__)
#include <xmmintrin.h>
#define QUARTET_DCT4_SSE 1
#endif

// For the helpers that must melt into their loops (vectors kept in registers).
#if defined(__GNUC__) || defined(__clang__)
#define QUARTET_DCT4_INLINE inline __attribute__((always_inline))
#else
#define QUARTET_DCT4_INLINE inline
#endif

namespace quartet {

struct PortableVec4 {
  float lane[4];

  static PortableVec4 load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
  void store(float* p) const {
    for (int i = 0; i < 4; ++i) p[i] = lane[i];
  }
  // Lanes in the opposite order.
  PortableVec4 reversed() const { return {{lane[3], lane[2], lane[1], lane[0]}}; }

  friend PortableVec4 operator+(PortableVec4 a, PortableVec4 b) {
    for (int i = 0; i < 4; ++i) a.lane[i] += b.lane[i];
    return a;
  }
  friend PortableVec4 operator-(PortableVec4 a, PortableVec4 b) {
    for (int i = 0; i < 4; ++i) a.lane[i] -= b.lane[i];
    return a;
  }
  friend PortableVec4 operator*(PortableVec4 a, PortableVec4 b) {
    for (int i = 0; i < 4; ++i) a.lane[i] *= b.lane[i];
    return a;
  }
  friend PortableVec4 operator-(PortableVec4 a) {
    for (int i = 0; i < 4; ++i) a.lane[i] = -a.lane[i];
    return a;
  }
  // Lanes 0 and 2 of a, then of b.
  friend PortableVec4 even_lanes(PortableVec4 a, PortableVec4 b) {
    return {{a.lane[0], a.lane[2], b.lane[0], b.lane[2]}};
  }
  // Lanes 3 and 1 of b, then of a: the odd values of a..b, last first.
  friend PortableVec4 odd_lanes_reversed(PortableVec4 a, PortableVec4 b) {
    return {{b.lane[3], b.lane[1], a.lane[3], a.lane[1]}};
  }
  friend PortableVec4 interleave_low(PortableVec4 a, PortableVec4 b) {
    return {{a.lane[0], b.lane[0], a.lane[1], b.lane[1]}};
  }
  friend PortableVec4 interleave_high(PortableVec4 a, PortableVec4 b) {
    return {{a.lane[2], b.lane[2], a.lane[3], b.lane[3]}};
  }
  // Rows become columns.
  friend void transpose(PortableVec4& r0, PortableVec4& r1, PortableVec4& r2, PortableVec4& r3) {
    PortableVec4* rows[4] = {&r0, &r1, &r2, &r3};
    for (int i = 0; i < 4; ++i) {
      for (int j = i + 1; j < 4; ++j) {
        const float t = rows[i]->lane[j];
        rows[i]->lane[j] = rows[j]->lane[i];
        rows[j]->lane[i] = t;
      }
    }
  }
};

#ifdef QUARTET_DCT4_SSE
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
using NativeVec4 = SseVec4;
#else
using NativeVec4 = PortableVec4;
#endif

}  // namespace quartet
