// The 256-point DCT-IV in four-lane single precision, for the codec path:
//   t[n] = (x[2n] + i.x[255-2n]) . exp(-i.pi(n + 1/8)/256),   n = 0..127
//   F    = 128-point complex FFT of t
//   y[2k] = Re c[k], y[255-2k] = -Im c[k],  c[k] = F[k] . exp(-i.pi(k + 1/8)/256)
// on split real/imaginary arrays. The callers do the pre-twiddle while they
// gather their input; they receive the post-rotation together with the last
// FFT stage. Templates over the lane type, so that the portable form can be
// held against the processor-specific lane types.
#pragma once

#include <cstdint>

#include "dsp/dct4.h"
#include "dsp/dct4_vec4.h"

namespace quartet {

// Twiddles of one radix-4 pass over groups of 4L positions: row r - 1 holds
// W^(r.j) for j = 0..L-1, W = exp(-2 pi i / 4L).
struct Radix4Twiddles {
  float re[3][16];
  float im[3][16];
};

// The post-rotation of F[k] into the outputs y[2k] = F.re.even_re + F.im.even_im
// and y[255-2k] = F.re.odd_re + F.im.odd_im, with the sign and scale that the
// direction applies afterwards folded in.
struct PostRotation {
  float even_re[DCT4_COMPLEX];
  float even_im[DCT4_COMPLEX];
  float odd_re[DCT4_COMPLEX];
  float odd_im[DCT4_COMPLEX];
};

struct Dct4FastTables {
  float pre_re[DCT4_COMPLEX];  // exp(-i.pi(n + 1/8)/256)
  float pre_im[DCT4_COMPLEX];
  Radix4Twiddles span4;   // FFT stages of half-span 4 and 8
  Radix4Twiddles span16;  // half-span 16 and 32
  float last_re[64];      // exp(-2 pi i j/128), the stage of half-span 64
  float last_im[64];
  PostRotation forward;  // times 1/128
  PostRotation inverse;  // negated where the inverse's unfold negates: y[0..127]
};

const Dct4FastTables& dct4_fast_tables();  // built once per process

namespace dct4_fast {

template <class V>
struct Complex4 {
  V re, im;
};

template <class V>
QUARTET_DCT4_INLINE Complex4<V> load_complex(const float* re, const float* im, int32_t at) {
  return {V::load(re + at), V::load(im + at)};
}

template <class V>
QUARTET_DCT4_INLINE void store_complex(float* re, float* im, int32_t at, const Complex4<V>& z) {
  z.re.store(re + at);
  z.im.store(im + at);
}

template <class V>
QUARTET_DCT4_INLINE Complex4<V> operator+(const Complex4<V>& a, const Complex4<V>& b) {
  return {a.re + b.re, a.im + b.im};
}

template <class V>
QUARTET_DCT4_INLINE Complex4<V> operator-(const Complex4<V>& a, const Complex4<V>& b) {
  return {a.re - b.re, a.im - b.im};
}

template <class V>
QUARTET_DCT4_INLINE Complex4<V> operator*(const Complex4<V>& a, const Complex4<V>& w) {
  return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re};
}

// The pre-twiddle of the values n..n+3.
template <class V>
QUARTET_DCT4_INLINE Complex4<V> pre_twiddled(const Complex4<V>& x, const Dct4FastTables& t,
                                             int32_t n) {
  return x * load_complex<V>(t.pre_re, t.pre_im, n);
}

template <class V>
struct Dft4 {
  Complex4<V> out[4];
};

// One 4-point DFT per lane: out_k = sum_r x_r (-i)^(r.k).
template <class V>
QUARTET_DCT4_INLINE Dft4<V> dft4(const Complex4<V>& x0, const Complex4<V>& x1,
                                 const Complex4<V>& x2, const Complex4<V>& x3) {
  const Complex4<V> s0 = x0 + x2;
  const Complex4<V> s1 = x0 - x2;
  const Complex4<V> s2 = x1 + x3;
  const Complex4<V> d = x1 - x3;
  return {{s0 + s2, {s1.re + d.im, s1.im - d.re}, s0 - s2, {s1.re - d.im, s1.im + d.re}}};
}

inline constexpr int32_t REVERSED3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
inline constexpr int32_t REVERSED2[4] = {0, 2, 1, 3};

// Bit-reversal permutation fused with the first two radix-2 stages. Index
// 4q + l (q = 8c + m) goes to position 32.rev(l) + 4.rev(m) + rev(c): for fixed
// m the vectors c = 0..3 form one 4-point DFT per lane, done across vectors,
// and a transpose turns lane l into the group at 32.rev(l) + 4.rev(m).
// source(q) gives the pre-twiddled values 4q..4q+3.
template <class V, class Source>
QUARTET_DCT4_INLINE void permute_and_first_stages(const Source& source, float* re, float* im) {
  for (int32_t m = 0; m < 8; ++m) {
    Dft4<V> o = dft4<V>(source(m), source(8 + m), source(16 + m), source(24 + m));
    transpose(o.out[0].re, o.out[1].re, o.out[2].re, o.out[3].re);
    transpose(o.out[0].im, o.out[1].im, o.out[2].im, o.out[3].im);
    for (int32_t l = 0; l < 4; ++l) {
      store_complex(re, im, 32 * REVERSED2[l] + 4 * REVERSED3[m], o.out[l]);
    }
  }
}

template <class V>
QUARTET_DCT4_INLINE Complex4<V> load_twiddle(const Radix4Twiddles& w, int32_t row, int32_t j) {
  return {V::load(w.re[row] + j), V::load(w.im[row] + j)};
}

// Two radix-2 stages at once, half-spans L and 2L, in place: the values at
// g + j + rL (r = 0..3), twiddled by W^j, W^2j, W^3j, go through one
// 4-point DFT whose outputs return to the same four places.
template <class V, int32_t L>
void radix4_pass(float* re, float* im, const Radix4Twiddles& w) {
  for (int32_t j = 0; j < L; j += 4) {
    const Complex4<V> w1 = load_twiddle<V>(w, 0, j);
    const Complex4<V> w2 = load_twiddle<V>(w, 1, j);
    const Complex4<V> w3 = load_twiddle<V>(w, 2, j);
    for (int32_t g = j; g < DCT4_COMPLEX; g += 4 * L) {
      const Dft4<V> o =
          dft4<V>(load_complex<V>(re, im, g), load_complex<V>(re, im, g + 2 * L) * w1,
                  load_complex<V>(re, im, g + L) * w2, load_complex<V>(re, im, g + 3 * L) * w3);
      for (int32_t k = 0; k < 4; ++k) store_complex(re, im, g + k * L, o.out[k]);
    }
  }
}

// All FFT stages but the last; source as for permute_and_first_stages.
template <class V, class Source>
QUARTET_DCT4_INLINE void fft128_first_six_stages(const Source& source, float* re, float* im,
                                                 const Dct4FastTables& t) {
  permute_and_first_stages<V>(source, re, im);
  radix4_pass<V, 4>(re, im, t.span4);
  radix4_pass<V, 16>(re, im, t.span16);
}

// Four consecutive outputs y[s..s+3] at s.
template <class V>
struct Outputs4 {
  int32_t at;
  V y;
};

// The outputs of the FFT values p..p+3 and q..q+3, q = 124 - p: y[2p..2p+7]
// and y[248-2p..255-2p], in two vectors each. With swap the two rows trade
// places, which gives the outputs in reverse order.
template <class V>
struct OutputPair {
  Outputs4<V> low[2];   // y[2p..], below 128 when p < 64
  Outputs4<V> high[2];  // y[248-2p..]
};

template <class V>
QUARTET_DCT4_INLINE OutputPair<V> rotate_pair(const Complex4<V>& fp, const Complex4<V>& fq,
                                              int32_t p, const PostRotation& r, bool swap) {
  const int32_t q = 124 - p;
  const V even_p = fp.re * V::load(r.even_re + p) + fp.im * V::load(r.even_im + p);
  const V odd_p = fp.re * V::load(r.odd_re + p) + fp.im * V::load(r.odd_im + p);
  const V even_q = fq.re * V::load(r.even_re + q) + fq.im * V::load(r.even_im + q);
  const V odd_q = fq.re * V::load(r.odd_re + q) + fq.im * V::load(r.odd_im + q);
  const V first_p = swap ? odd_p : even_p;
  const V second_p = (swap ? even_p : odd_p).reversed();
  const V first_q = swap ? odd_q : even_q;
  const V second_q = (swap ? even_q : odd_q).reversed();
  return {
      {{2 * p, interleave_low(first_p, second_q)}, {2 * p + 4, interleave_high(first_p, second_q)}},
      {{248 - 2 * p, interleave_low(first_q, second_p)},
       {252 - 2 * p, interleave_high(first_q, second_p)}}};
}

template <class V>
struct OutputQuad {
  OutputPair<V> pair[2];
};

// The last FFT stage and the post-rotation, for m = 0, 4, .., 28: the
// butterflies at m and 60 - m give F at m, 124 - m, 60 - m and 64 + m, that
// is, the two pairs that the outputs combine; 64 outputs in all.
template <class V>
QUARTET_DCT4_INLINE OutputQuad<V> last_stage_rotated(const float* re, const float* im, int32_t m,
                                                     const Dct4FastTables& t, const PostRotation& r,
                                                     bool swap) {
  const int32_t n = 60 - m;
  const Complex4<V> am = load_complex<V>(re, im, m);
  const Complex4<V> bm = load_complex<V>(re, im, 64 + m) * load_complex<V>(t.last_re, t.last_im, m);
  const Complex4<V> an = load_complex<V>(re, im, n);
  const Complex4<V> bn = load_complex<V>(re, im, 64 + n) * load_complex<V>(t.last_re, t.last_im, n);
  return {
      {rotate_pair<V>(am + bm, an - bn, m, r, swap), rotate_pair<V>(an + bn, am - bm, n, r, swap)}};
}

}  // namespace dct4_fast
}  // namespace quartet
