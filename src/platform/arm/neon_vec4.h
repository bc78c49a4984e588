// Four single-precision NEON lanes for the fast transform: the same operations
// in the same order as the generic lanes of dsp/dct4_vec4.h.
#pragma once

#include <arm_neon.h>

namespace quartet {

struct NeonVec4 {
  float32x4_t v;

  static NeonVec4 load(const float* p) { return {vld1q_f32(p)}; }
  void store(float* p) const { vst1q_f32(p, v); }
  NeonVec4 reversed() const {
    const float32x4_t pairs_swapped = vrev64q_f32(v);  // 1 0 3 2
    return {vcombine_f32(vget_high_f32(pairs_swapped), vget_low_f32(pairs_swapped))};
  }

  friend NeonVec4 operator+(NeonVec4 a, NeonVec4 b) { return {vaddq_f32(a.v, b.v)}; }
  friend NeonVec4 operator-(NeonVec4 a, NeonVec4 b) { return {vsubq_f32(a.v, b.v)}; }
  friend NeonVec4 operator*(NeonVec4 a, NeonVec4 b) { return {vmulq_f32(a.v, b.v)}; }
  // Flips the sign bit, as scalar negation does (also of zeros).
  friend NeonVec4 operator-(NeonVec4 a) { return {vnegq_f32(a.v)}; }
  // Lanes 0 and 2 of a, then of b.
  friend NeonVec4 even_lanes(NeonVec4 a, NeonVec4 b) { return {vuzp1q_f32(a.v, b.v)}; }
  // Lanes 3 and 1 of b, then of a.
  friend NeonVec4 odd_lanes_reversed(NeonVec4 a, NeonVec4 b) {
    return NeonVec4{vuzp2q_f32(a.v, b.v)}.reversed();  // a1 a3 b1 b3, reversed
  }
  friend NeonVec4 interleave_low(NeonVec4 a, NeonVec4 b) { return {vzip1q_f32(a.v, b.v)}; }
  friend NeonVec4 interleave_high(NeonVec4 a, NeonVec4 b) { return {vzip2q_f32(a.v, b.v)}; }
  friend void transpose(NeonVec4& r0, NeonVec4& r1, NeonVec4& r2, NeonVec4& r3) {
    const float32x4_t t0 = vzip1q_f32(r0.v, r1.v);  // r0[0] r1[0] r0[1] r1[1]
    const float32x4_t t1 = vzip2q_f32(r0.v, r1.v);  // r0[2] r1[2] r0[3] r1[3]
    const float32x4_t t2 = vzip1q_f32(r2.v, r3.v);
    const float32x4_t t3 = vzip2q_f32(r2.v, r3.v);
    r0.v = vreinterpretq_f32_f64(vzip1q_f64(vreinterpretq_f64_f32(t0), vreinterpretq_f64_f32(t2)));
    r1.v = vreinterpretq_f32_f64(vzip2q_f64(vreinterpretq_f64_f32(t0), vreinterpretq_f64_f32(t2)));
    r2.v = vreinterpretq_f32_f64(vzip1q_f64(vreinterpretq_f64_f32(t1), vreinterpretq_f64_f32(t3)));
    r3.v = vreinterpretq_f32_f64(vzip2q_f64(vreinterpretq_f64_f32(t1), vreinterpretq_f64_f32(t3)));
  }
};

}  // namespace quartet
