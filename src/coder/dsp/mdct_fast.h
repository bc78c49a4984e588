// The windowed 256-line MDCT and its inverse in four-lane single precision,
// around the DCT-IV of dsp/dct4_fast.h.
#pragma once

#include <cstdint>

#include "dsp/dct4_fast.h"

namespace quartet {
namespace dct4_fast {

// The inverse: y = DCT-IV of the lines X (X[k] = spectrum[255 - k] when
// reverse), then out[n] = w[n].y[128+n], out[128+k] = -w[128+k].y[255-k] and
// out[384+n] = -w[384+n].y[n]. Each y value lands twice: y[s] at s - 128
// (s >= 128) or 384 + s (s < 128), and at 383 - s.
template <class V>
void imdct_band_fast(const float* spectrum, float* out, const float* window, int32_t reverse) {
  const Dct4FastTables& t = dct4_fast_tables();
  const bool reversed_lines = reverse == 1;
  // X[2n] + i.X[255-2n]; reversing the lines trades the two parts.
  const auto source = [spectrum, reversed_lines, &t](int32_t q) {
    const float* ascending = spectrum + 8 * q;
    const float* descending = spectrum + 248 - 8 * q;
    const V even = even_lanes(V::load(ascending), V::load(ascending + 4));
    const V odd = odd_lanes_reversed(V::load(descending), V::load(descending + 4));
    return pre_twiddled<V>(reversed_lines ? Complex4<V>{odd, even} : Complex4<V>{even, odd}, t,
                           4 * q);
  };
  alignas(16) float re[DCT4_COMPLEX];
  alignas(16) float im[DCT4_COMPLEX];
  fft128_first_six_stages<V>(source, re, im, t);

  for (int32_t m = 0; m < 32; m += 4) {
    const OutputQuad<V> y = last_stage_rotated<V>(re, im, m, t, t.inverse, false);
    for (const OutputPair<V>& pair : y.pair) {
      for (const Outputs4<V>& o : pair.low) {  // y[s], s < 128, comes negated
        const V w_up = V::load(window + 384 + o.at);
        const V w_down = V::load(window + 380 - o.at);
        (w_up * o.y).store(out + 384 + o.at);
        (w_down * o.y.reversed()).store(out + 380 - o.at);
      }
      for (const Outputs4<V>& o : pair.high) {
        const V w_up = V::load(window + o.at - 128);
        const V w_down = V::load(window + 380 - o.at);
        (w_up * o.y).store(out + o.at - 128);
        (-w_down * o.y.reversed()).store(out + 380 - o.at);
      }
    }
  }
}

// Eight windowed values z[at..at+7] = block * window: the even ones in
// order, the odd ones last first.
template <class V>
struct WindowedEight {
  V even;
  V odd_reversed;
};

template <class V>
QUARTET_DCT4_INLINE WindowedEight<V> windowed_eight(const float* block, const float* window,
                                                    int32_t at) {
  const V v0 = V::load(block + at) * V::load(window + at);
  const V v1 = V::load(block + at + 4) * V::load(window + at + 4);
  return {even_lanes(v0, v1), odd_lanes_reversed(v0, v1)};
}

// The forward: the windowed block z folds into u[m] = -z[383-m] - z[384+m]
// (m < 128) and u[m] = z[m-128] - z[383-m] (m >= 128), whose DCT-IV over 128
// is the output (reversed when reverse). The values u[2n] + i.u[255-2n] at
// n = 4j.. and n = 124-4j.. use the same 32 windowed values.
template <class V>
void mdct_band_fast(const float* block, float* out, const float* window, int32_t reverse) {
  const Dct4FastTables& t = dct4_fast_tables();
  alignas(16) float u_re[DCT4_COMPLEX];
  alignas(16) float u_im[DCT4_COMPLEX];
  for (int32_t j = 0; j < 16; ++j) {
    const WindowedEight<V> a = windowed_eight<V>(block, window, 384 + 8 * j);
    const WindowedEight<V> b = windowed_eight<V>(block, window, 376 - 8 * j);
    const WindowedEight<V> c = windowed_eight<V>(block, window, 128 + 8 * j);
    const WindowedEight<V> d = windowed_eight<V>(block, window, 120 - 8 * j);
    const Complex4<V> low = {-(a.even + b.odd_reversed), d.odd_reversed - c.even};
    const Complex4<V> high = {d.even - c.odd_reversed, -(b.even + a.odd_reversed)};
    store_complex(u_re, u_im, 4 * j, pre_twiddled<V>(low, t, 4 * j));
    store_complex(u_re, u_im, 124 - 4 * j, pre_twiddled<V>(high, t, 124 - 4 * j));
  }
  const auto source = [&u_re, &u_im](int32_t q) { return load_complex<V>(u_re, u_im, 4 * q); };
  alignas(16) float re[DCT4_COMPLEX];
  alignas(16) float im[DCT4_COMPLEX];
  fft128_first_six_stages<V>(source, re, im, t);

  for (int32_t m = 0; m < 32; m += 4) {
    const OutputQuad<V> y = last_stage_rotated<V>(re, im, m, t, t.forward, reverse == 1);
    for (const OutputPair<V>& pair : y.pair) {
      for (const Outputs4<V>& o : pair.low) o.y.store(out + o.at);
      for (const Outputs4<V>& o : pair.high) o.y.store(out + o.at);
    }
  }
}

}  // namespace dct4_fast
}  // namespace quartet
