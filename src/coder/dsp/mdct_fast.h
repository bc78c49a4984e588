// The windowed 256-line MDCT and its inverse in four-lane single precision.
// Input blocks of 16 values are transposed into their four phases (every
// fourth value), which is the stride the pre-twiddles read; reversed reads
// become lane reversals of whole vectors.
#pragma once

#include <cstdint>

#include "dsp/dct4_fast.h"
#include "dsp/transform.h"

namespace quartet {
namespace dct4_fast {

inline constexpr float FORWARD_SCALE = 0.0078125f;  // 1/128

// phase[r] lane i = x[4i + r] of a block of 16 values.
template <class V>
struct Phases {
  V phase[4];
};

template <class V>
Phases<V> transposed(V v0, V v1, V v2, V v3) {
  transpose(v0, v1, v2, v3);
  return {{v0, v1, v2, v3}};
}

// Block b of the spectrum as the transform reads it (reversed when reverse).
template <class V>
Phases<V> spectrum_phases(const float* spectrum, int32_t b, bool reverse) {
  if (!reverse) {
    const float* s = spectrum + 16 * b;
    return transposed(V::load(s), V::load(s + 4), V::load(s + 8), V::load(s + 12));
  }
  const float* s = spectrum + 240 - 16 * b;
  return transposed(V::load(s + 12).reversed(), V::load(s + 8).reversed(),
                    V::load(s + 4).reversed(), V::load(s).reversed());
}

// Block b of the windowed input z[n] = block[n] * window[n].
template <class V>
Phases<V> windowed_phases(const float* block, const float* window, int32_t b) {
  const float* x = block + 16 * b;
  const float* w = window + 16 * b;
  return transposed(V::load(x) * V::load(w), V::load(x + 4) * V::load(w + 4),
                    V::load(x + 8) * V::load(w + 8), V::load(x + 12) * V::load(w + 12));
}

// Pre-twiddle of the values k..k+3, stored in natural order.
template <class V>
void store_twiddled(float* re, float* im, int32_t k, const Complex4<V>& z, const TransformTables& t) {
  const Complex4<V> w = {V::load(t.cos_tab + k), V::load(t.msin_tab + k)};
  store_complex(re, im, k, z * w);
}

template <class V>
void imdct_band_fast(const float* spectrum, float* out, const float* window, int32_t reverse) {
  const TransformTables& t = inverse_transform_tables();
  alignas(16) float z_re[DCT4_COMPLEX];
  alignas(16) float z_im[DCT4_COMPLEX];
  // Z[k] = X[4k] + i.X[4k+2] and Z[127-k] = -(X[4k+3] + i.X[4k+1]), twiddled.
  for (int32_t b = 0; b < 16; ++b) {
    const Phases<V> x = spectrum_phases<V>(spectrum, b, reverse == 1);
    store_twiddled<V>(z_re, z_im, 4 * b, {x.phase[0], x.phase[2]}, t);
    store_twiddled<V>(z_re, z_im, 124 - 4 * b, {-x.phase[3].reversed(), -x.phase[1].reversed()}, t);
  }

  alignas(16) float re[DCT4_COMPLEX];
  alignas(16) float im[DCT4_COMPLEX];
  fft128<V>(z_re, z_im, re, im);

  // Each y value lands twice in the 512 outputs: y[m] at 384 + m and 383 - m,
  // y[255 - m] at 127 - m and 128 + m.
  post_rotate<V>(re, im, t, [&](int32_t m, V low, V high) {
    const V low_r = low.reversed();
    const V high_r = high.reversed();
    (-V::load(window + 384 + m) * low).store(out + 384 + m);
    (-V::load(window + 380 - m) * low_r).store(out + 380 - m);
    (V::load(window + 124 - m) * high_r).store(out + 124 - m);
    (-V::load(window + 128 + m) * high).store(out + 128 + m);
  });
}

template <class V>
void mdct_band_fast(const float* block, float* out, const float* window, int32_t reverse) {
  const TransformTables& t = forward_transform_tables();
  alignas(16) float z_re[DCT4_COMPLEX];
  alignas(16) float z_im[DCT4_COMPLEX];
  // The fold U pairs block j with 15 - j and block 16 + j with 31 - j; its
  // even values are the real parts, its odd values the imaginary parts.
  for (int32_t j = 0; j < 8; ++j) {
    const Phases<V> a = windowed_phases<V>(block, window, j);
    const Phases<V> b = windowed_phases<V>(block, window, 15 - j);
    const V* pa = a.phase;
    const V* pb = b.phase;
    store_twiddled<V>(z_re, z_im, 32 + 4 * j,
                      {pa[0] - pb[3].reversed(), pa[2] - pb[1].reversed()}, t);
    store_twiddled<V>(z_re, z_im, 92 - 4 * j,
                      {pb[0] - pa[3].reversed(), pb[2] - pa[1].reversed()}, t);
  }
  for (int32_t j = 0; j < 8; ++j) {
    const Phases<V> a = windowed_phases<V>(block, window, 16 + j);
    const Phases<V> b = windowed_phases<V>(block, window, 31 - j);
    const V* pa = a.phase;
    const V* pb = b.phase;
    store_twiddled<V>(z_re, z_im, 96 + 4 * j,
                      {pb[3].reversed() + pa[0], pb[1].reversed() + pa[2]}, t);
    store_twiddled<V>(z_re, z_im, 28 - 4 * j,
                      {-pb[0] - pa[3].reversed(), -pb[2] - pa[1].reversed()}, t);
  }

  alignas(16) float re[DCT4_COMPLEX];
  alignas(16) float im[DCT4_COMPLEX];
  fft128<V>(z_re, z_im, re, im);

  const V scale = V::splat(FORWARD_SCALE);
  post_rotate<V>(re, im, t, [&](int32_t m, V low, V high) {
    if (reverse == 1) {
      (low.reversed() * scale).store(out + 252 - m);
      (high * scale).store(out + m);
    } else {
      (low * scale).store(out + m);
      (high.reversed() * scale).store(out + 252 - m);
    }
  });
}

}  // namespace dct4_fast
}  // namespace quartet
