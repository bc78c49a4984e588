// The DCT-IV core in four-lane form: the 128-point complex FFT and the
// post-rotation, in single precision on split real/imaginary arrays.
// Templates over the lane type so that the portable form can be checked on
// x86 too; the transforms use NativeVec4.
#pragma once

#include <cstdint>

#include "dsp/dct4.h"
#include "dsp/dct4_vec4.h"
#include "dsp/transform.h"

namespace quartet {

// The twiddles of the FFT stages with half-span L = 4..64, contiguous per stage
// (stage L at offset L - 4), copied from the transform tables.
struct Dct4StageTwiddles {
  float cos_tab[128];
  float msin_tab[128];
};

const Dct4StageTwiddles& dct4_stage_twiddles();  // built once per process

namespace dct4_fast {

template <class V>
struct Complex4 {
  V re, im;
};

template <class V>
Complex4<V> load_complex(const float* re, const float* im, int32_t at) {
  return {V::load(re + at), V::load(im + at)};
}

template <class V>
void store_complex(float* re, float* im, int32_t at, const Complex4<V>& z) {
  z.re.store(re + at);
  z.im.store(im + at);
}

template <class V>
Complex4<V> operator+(const Complex4<V>& a, const Complex4<V>& b) {
  return {a.re + b.re, a.im + b.im};
}

template <class V>
Complex4<V> operator-(const Complex4<V>& a, const Complex4<V>& b) {
  return {a.re - b.re, a.im - b.im};
}

template <class V>
Complex4<V> operator*(const Complex4<V>& a, const Complex4<V>& w) {
  return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re};
}

// a times -i.
template <class V>
Complex4<V> times_minus_i(const Complex4<V>& a) {
  return {a.im, -a.re};
}

inline constexpr int32_t REVERSED3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
inline constexpr int32_t REVERSED2[4] = {0, 2, 1, 3};

// Bit-reversal permutation fused with the first two radix-2 stages. Index
// k = 32c + 4m + l goes to position 32·rev(l) + 4·rev(m) + rev(c): for fixed m
// the four vectors c = 0..3 form one 4-point DFT per lane, done across vectors,
// and a transpose turns lane l into the contiguous group at 32·rev(l) + 4·rev(m).
template <class V>
void permute_and_first_stages(const float* re_in, const float* im_in, float* re, float* im) {
  for (int32_t m = 0; m < 8; ++m) {
    const Complex4<V> z0 = load_complex<V>(re_in, im_in, 4 * m);
    const Complex4<V> z1 = load_complex<V>(re_in, im_in, 32 + 4 * m);
    const Complex4<V> z2 = load_complex<V>(re_in, im_in, 64 + 4 * m);
    const Complex4<V> z3 = load_complex<V>(re_in, im_in, 96 + 4 * m);
    const Complex4<V> s0 = z0 + z2;
    const Complex4<V> s1 = z0 - z2;
    const Complex4<V> s2 = z1 + z3;
    const Complex4<V> s3 = times_minus_i(z1 - z3);
    Complex4<V> o[4] = {s0 + s2, s1 + s3, s0 - s2, s1 - s3};
    transpose(o[0].re, o[1].re, o[2].re, o[3].re);
    transpose(o[0].im, o[1].im, o[2].im, o[3].im);
    for (int32_t l = 0; l < 4; ++l) {
      store_complex(re, im, 32 * REVERSED2[l] + 4 * REVERSED3[m], o[l]);
    }
  }
}

// Radix-2 stages with half-span 4..64, in place.
template <class V>
void later_stages(float* re, float* im, const Dct4StageTwiddles& tw) {
  for (int32_t half = 4; half < DCT4_COMPLEX; half *= 2) {
    const float* wr = tw.cos_tab + half - 4;
    const float* wi = tw.msin_tab + half - 4;
    for (int32_t g = 0; g < DCT4_COMPLEX; g += 2 * half) {
      for (int32_t j = 0; j < half; j += 4) {
        const Complex4<V> w = {V::load(wr + j), V::load(wi + j)};
        const Complex4<V> a = load_complex<V>(re, im, g + j);
        const Complex4<V> t = load_complex<V>(re, im, g + j + half) * w;
        store_complex(re, im, g + j, a + t);
        store_complex(re, im, g + j + half, a - t);
      }
    }
  }
}

// re_in/im_in: 128 pre-twiddled values in natural order; re/im receive the FFT.
template <class V>
void fft128(const float* re_in, const float* im_in, float* re, float* im) {
  permute_and_first_stages<V>(re_in, im_in, re, im);
  later_stages<V>(re, im, dct4_stage_twiddles());
}

// Post-rotation of the FFT output: sink(m, low, high) receives y[m..m+3] in
// low and y[255-m], y[254-m], y[253-m], y[252-m] in high, for m = 0, 4, .., 124.
template <class V, class Sink>
void post_rotate(const float* re, const float* im, const TransformTables& t, Sink&& sink) {
  for (int32_t m = 0; m < DCT4_COMPLEX; m += 4) {
    const V a = V::load(t.post_a + m);
    const V b = V::load(t.post_b + m);
    const V c = V::load(t.post_c + m);
    const V d = V::load(t.post_d + m);
    const V re_m = V::load(re + m);
    const V im_m = V::load(im + m);
    const V re_r = V::load(re + 124 - m).reversed();
    const V im_r = V::load(im + 124 - m).reversed();
    const V low = (a * re_m + b * re_r) + (c * im_m + d * im_r);
    const V high = (c * re_m - d * re_r) + (b * im_r - a * im_m);
    sink(m, low, high);
  }
}

}  // namespace dct4_fast
}  // namespace quartet
