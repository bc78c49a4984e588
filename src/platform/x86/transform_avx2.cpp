// The transforms in eight lanes, bit for bit the four-lane transforms of
// dsp/mdct_fast.h: every eight-lane vector holds two of their four-lane
// vectors side by side, so each value goes through the same operations in
// the same order, unfused. Between the FFT passes the quads of four
// positions are kept in the pairs that the next pass takes together.
// Built with AVX2 enabled: nothing here may be shared with other files.
#include "platform/target.h"

#if QUARTET_X86

#include <immintrin.h>

#include <cstdint>

#include "dsp/dct4_fast.h"

namespace quartet {

namespace {

// Two four-lane vectors: the low half and the high half. Lane-wise
// arithmetic; the shuffles work within each half, as on four lanes.
struct Vec8 {
  __m256 v;

  static Vec8 load(const float* p) { return {_mm256_loadu_ps(p)}; }
  void store(float* p) const { _mm256_storeu_ps(p, v); }

  friend Vec8 operator+(Vec8 a, Vec8 b) { return {_mm256_add_ps(a.v, b.v)}; }
  friend Vec8 operator-(Vec8 a, Vec8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
  friend Vec8 operator*(Vec8 a, Vec8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
  // Flips the sign bit, as scalar negation does (also of zeros).
  friend Vec8 operator-(Vec8 a) { return {_mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f))}; }
};

using Complex8 = dct4_fast::Complex4<Vec8>;
using dct4_fast::dft4;
using dct4_fast::load_complex;
using dct4_fast::store_complex;

// p[0..3] in the low half, q[0..3] in the high half.
inline Vec8 load_halves(const float* p, const float* q) {
  return {_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(q), 1)};
}
inline Vec8 broadcast_half(const float* p) { return {_mm256_broadcast_ps((const __m128*)p)}; }
inline Vec8 low_halves(Vec8 a, Vec8 b) { return {_mm256_permute2f128_ps(a.v, b.v, 0x20)}; }
inline Vec8 high_halves(Vec8 a, Vec8 b) { return {_mm256_permute2f128_ps(a.v, b.v, 0x31)}; }
inline Vec8 swap_halves(Vec8 a) { return {_mm256_permute2f128_ps(a.v, a.v, 0x01)}; }
inline Complex8 low_halves(const Complex8& a, const Complex8& b) {
  return {low_halves(a.re, b.re), low_halves(a.im, b.im)};
}
inline Complex8 high_halves(const Complex8& a, const Complex8& b) {
  return {high_halves(a.re, b.re), high_halves(a.im, b.im)};
}
inline Complex8 swap_halves(const Complex8& a) { return {swap_halves(a.re), swap_halves(a.im)}; }

// Each half in the opposite order.
inline Vec8 reversed_halves(Vec8 a) {
  return {_mm256_shuffle_ps(a.v, a.v, _MM_SHUFFLE(0, 1, 2, 3))};
}
// All eight lanes in the opposite order.
inline Vec8 reversed(Vec8 a) {
  return {_mm256_permutevar8x32_ps(a.v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0))};
}
// Lanes 0 and 2 of a, then of b, in each half.
inline Vec8 even_lanes(Vec8 a, Vec8 b) {
  return {_mm256_shuffle_ps(a.v, b.v, _MM_SHUFFLE(2, 0, 2, 0))};
}
// Lanes 3 and 1 of b, then of a, in each half.
inline Vec8 odd_lanes_reversed(Vec8 a, Vec8 b) {
  return {_mm256_shuffle_ps(b.v, a.v, _MM_SHUFFLE(1, 3, 1, 3))};
}
// Rows become columns in each half.
inline void transpose_halves(Vec8& r0, Vec8& r1, Vec8& r2, Vec8& r3) {
  const __m256 t0 = _mm256_unpacklo_ps(r0.v, r1.v);
  const __m256 t1 = _mm256_unpacklo_ps(r2.v, r3.v);
  const __m256 t2 = _mm256_unpackhi_ps(r0.v, r1.v);
  const __m256 t3 = _mm256_unpackhi_ps(r2.v, r3.v);
  r0.v = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
  r1.v = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
  r2.v = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
  r3.v = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// The scratch of the FFT: 16 slots of eight positions, each slot a pair of
// quads (four consecutive positions). After the first stages slot 4a + r
// holds quads 8a + r and 8a + 4 + r; after the half-span-16 pass slot Q holds
// quads Q and Q + 16.
struct Slots {
  alignas(32) float re[DCT4_COMPLEX];
  alignas(32) float im[DCT4_COMPLEX];

  Complex8 get(int32_t slot) const { return load_complex<Vec8>(re, im, 8 * slot); }
  void put(int32_t slot, const Complex8& z) { store_complex(re, im, 8 * slot, z); }
};

// The four-lane form's permutation and first two stages for m = 2h and
// 2h + 1 side by side. source(h) gives the pre-twiddled positions 8h..8h+7.
template <class Source>
QUARTET_DCT4_INLINE void permute_and_first_stages(const Source& source, Slots& s) {
  for (int32_t h = 0; h < 4; ++h) {
    dct4_fast::Dft4<Vec8> o = dft4<Vec8>(source(h), source(4 + h), source(8 + h), source(12 + h));
    transpose_halves(o.out[0].re, o.out[1].re, o.out[2].re, o.out[3].re);
    transpose_halves(o.out[0].im, o.out[1].im, o.out[2].im, o.out[3].im);
    for (int32_t l = 0; l < 4; ++l) {
      s.put(4 * dct4_fast::REVERSED2[l] + dct4_fast::REVERSED2[h], o.out[l]);
    }
  }
}

inline Complex8 broadcast_twiddle(const Radix4Twiddles& w, int32_t row, int32_t j) {
  return {broadcast_half(w.re[row] + j), broadcast_half(w.im[row] + j)};
}

// Half-spans 4 and 8: the groups at 32a and 32a + 16 side by side.
inline void radix4_span4(Slots& s, const Radix4Twiddles& w) {
  const Complex8 w1 = broadcast_twiddle(w, 0, 0);
  const Complex8 w2 = broadcast_twiddle(w, 1, 0);
  const Complex8 w3 = broadcast_twiddle(w, 2, 0);
  for (int32_t a = 0; a < 4; ++a) {
    const int32_t at = 4 * a;
    const dct4_fast::Dft4<Vec8> o =
        dft4<Vec8>(s.get(at), s.get(at + 2) * w1, s.get(at + 1) * w2, s.get(at + 3) * w3);
    for (int32_t k = 0; k < 4; ++k) s.put(at + k, o.out[k]);
  }
}

// Half-spans 16 and 32: the groups at j and 64 + j side by side, j = 4c.
inline void radix4_span16(Slots& s, const Radix4Twiddles& w) {
  for (int32_t c = 0; c < 4; ++c) {
    const Complex8 s0 = s.get(c);
    const Complex8 s1 = s.get(4 + c);
    const Complex8 s2 = s.get(8 + c);
    const Complex8 s3 = s.get(12 + c);
    const dct4_fast::Dft4<Vec8> o =
        dft4<Vec8>(low_halves(s0, s2), low_halves(s1, s3) * broadcast_twiddle(w, 0, 4 * c),
                   high_halves(s0, s2) * broadcast_twiddle(w, 1, 4 * c),
                   high_halves(s1, s3) * broadcast_twiddle(w, 2, 4 * c));
    for (int32_t k = 0; k < 4; ++k) s.put(c + 4 * k, o.out[k]);
  }
}

// Eight consecutive outputs y[at..at+7].
struct Outputs8 {
  int32_t at;
  Vec8 y;
};

// The outputs of one step of the last stage: y[2m..], y[2n..] (below 128)
// and y[248-2m..], y[248-2n..], eight each.
struct OutputStep {
  Outputs8 low[2];
  Outputs8 high[2];
};

// The last FFT stage and the post-rotation at m = 4i and n = 60 - m, the
// four-lane form's two rotated pairs of that step side by side.
QUARTET_DCT4_INLINE OutputStep last_stage_rotated(const Slots& s, int32_t i,
                                                  const Dct4FastTables& t, const PostRotation& r,
                                                  bool swap) {
  const int32_t m = 4 * i;
  const int32_t n = 60 - m;
  const Complex8 sm = s.get(i);
  const Complex8 sn = s.get(15 - i);
  const Complex8 a = low_halves(sm, sn);
  const Complex8 b = high_halves(sm, sn) * Complex8{load_halves(t.last_re + m, t.last_re + n),
                                                    load_halves(t.last_im + m, t.last_im + n)};
  const Complex8 fp = a + b;               // F at m | n
  const Complex8 fq = swap_halves(a - b);  // F at 124 - m | 124 - n
  const int32_t qm = 124 - m;
  const int32_t qn = 124 - n;
  const Vec8 even_p = fp.re * load_halves(r.even_re + m, r.even_re + n) +
                      fp.im * load_halves(r.even_im + m, r.even_im + n);
  const Vec8 odd_p = fp.re * load_halves(r.odd_re + m, r.odd_re + n) +
                     fp.im * load_halves(r.odd_im + m, r.odd_im + n);
  const Vec8 even_q = fq.re * load_halves(r.even_re + qm, r.even_re + qn) +
                      fq.im * load_halves(r.even_im + qm, r.even_im + qn);
  const Vec8 odd_q = fq.re * load_halves(r.odd_re + qm, r.odd_re + qn) +
                     fq.im * load_halves(r.odd_im + qm, r.odd_im + qn);
  const Vec8 first_p = swap ? odd_p : even_p;
  const Vec8 second_p = reversed_halves(swap ? even_p : odd_p);
  const Vec8 first_q = swap ? odd_q : even_q;
  const Vec8 second_q = reversed_halves(swap ? even_q : odd_q);
  const Vec8 low0 = {_mm256_unpacklo_ps(first_p.v, second_q.v)};
  const Vec8 low1 = {_mm256_unpackhi_ps(first_p.v, second_q.v)};
  const Vec8 high0 = {_mm256_unpacklo_ps(first_q.v, second_p.v)};
  const Vec8 high1 = {_mm256_unpackhi_ps(first_q.v, second_p.v)};
  return {{{2 * m, low_halves(low0, low1)}, {2 * n, high_halves(low0, low1)}},
          {{248 - 2 * m, low_halves(high0, high1)}, {248 - 2 * n, high_halves(high0, high1)}}};
}

// Sixteen consecutive values p[0..15] as two four-lane groups of eight side
// by side (p[0..7] low, p[8..15] high; the other way round when swapped):
// the even ones in order and the odd ones last first, per group.
struct EvenOdd {
  Vec8 even;
  Vec8 odd_reversed;
};

inline EvenOdd even_odd(Vec8 v0, Vec8 v1, bool swapped) {
  const Vec8 first = swapped ? low_halves(v1, v0) : low_halves(v0, v1);
  const Vec8 second = swapped ? high_halves(v1, v0) : high_halves(v0, v1);
  return {even_lanes(first, second), odd_lanes_reversed(first, second)};
}

QUARTET_DCT4_INLINE EvenOdd windowed_sixteen(const float* block, const float* window, int32_t at,
                                             bool swapped) {
  const Vec8 v0 = Vec8::load(block + at) * Vec8::load(window + at);
  const Vec8 v1 = Vec8::load(block + at + 8) * Vec8::load(window + at + 8);
  return even_odd(v0, v1, swapped);
}

}  // namespace

// y[s] lands twice: at s - 128 (s >= 128) or 384 + s (s < 128), and at 383 - s.
void imdct_band_avx2(const float* spectrum, float* out, const float* window, int32_t reverse) {
  const Dct4FastTables& t = dct4_fast_tables();
  const bool reversed_lines = reverse == 1;
  // X[2n] + i.X[255-2n] for n = 8h..8h+7; reversing the lines trades the parts.
  const auto source = [spectrum, reversed_lines, &t](int32_t h) {
    const float* ascending = spectrum + 16 * h;
    const float* descending = spectrum + 240 - 16 * h;
    const Vec8 even = even_odd(Vec8::load(ascending), Vec8::load(ascending + 8), false).even;
    const Vec8 odd =
        even_odd(Vec8::load(descending), Vec8::load(descending + 8), true).odd_reversed;
    return dct4_fast::pre_twiddled<Vec8>(reversed_lines ? Complex8{odd, even} : Complex8{even, odd},
                                         t, 8 * h);
  };
  Slots s;
  permute_and_first_stages(source, s);
  radix4_span4(s, t.span4);
  radix4_span16(s, t.span16);

  for (int32_t i = 0; i < 8; ++i) {
    const OutputStep y = last_stage_rotated(s, i, t, t.inverse, false);
    for (const Outputs8& o : y.low) {  // y[s], s < 128, comes negated
      (Vec8::load(window + 384 + o.at) * o.y).store(out + 384 + o.at);
      (Vec8::load(window + 376 - o.at) * reversed(o.y)).store(out + 376 - o.at);
    }
    for (const Outputs8& o : y.high) {
      (Vec8::load(window + o.at - 128) * o.y).store(out + o.at - 128);
      (-Vec8::load(window + 376 - o.at) * reversed(o.y)).store(out + 376 - o.at);
    }
  }
}

// The windowed block z folds into u[m] = -z[383-m] - z[384+m] (m < 128) and
// u[m] = z[m-128] - z[383-m] (m >= 128); its DCT-IV is the output.
void mdct_band_avx2(const float* block, float* out, const float* window, int32_t reverse) {
  const Dct4FastTables& t = dct4_fast_tables();
  Slots u;
  for (int32_t h = 0; h < 8; ++h) {
    // The four-lane form's steps j = 2h and 2h + 1 side by side.
    const EvenOdd a = windowed_sixteen(block, window, 384 + 16 * h, false);
    const EvenOdd b = windowed_sixteen(block, window, 368 - 16 * h, true);
    const EvenOdd c = windowed_sixteen(block, window, 128 + 16 * h, false);
    const EvenOdd d = windowed_sixteen(block, window, 112 - 16 * h, true);
    const Complex8 low = {-(a.even + b.odd_reversed), d.odd_reversed - c.even};
    const Complex8 high = {d.even - c.odd_reversed, -(b.even + a.odd_reversed)};
    u.put(h, dct4_fast::pre_twiddled<Vec8>(low, t, 8 * h));
    // high holds the values at 124 - 4j, that is, 124 - 8h | 120 - 8h.
    const int32_t at = 120 - 8 * h;
    const Complex8 turn = swap_halves(load_complex<Vec8>(t.pre_re, t.pre_im, at));
    store_complex(u.re, u.im, at, swap_halves(high * turn));
  }
  const auto source = [&u](int32_t h) { return u.get(h); };
  Slots s;
  permute_and_first_stages(source, s);
  radix4_span4(s, t.span4);
  radix4_span16(s, t.span16);

  for (int32_t i = 0; i < 8; ++i) {
    const OutputStep y = last_stage_rotated(s, i, t, t.forward, reverse == 1);
    for (const Outputs8& o : y.low) o.y.store(out + o.at);
    for (const Outputs8& o : y.high) o.y.store(out + o.at);
  }
}

}  // namespace quartet

#endif  // QUARTET_X86
