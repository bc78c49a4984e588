// The reference forms of the 256-line transforms, step by step with
// double-precision product sums, and their tables: what the fast forms of the
// library (imdct_band and mdct_band in dsp/transform.h) are held against.
#pragma once

#include <cstdint>

namespace quartet {

struct TransformTables {
  float cos_tab[128];
  float msin_tab[128];
  float post_a[128];
  float post_b[128];
  float post_c[128];
  float post_d[128];
  float fft_cos[64];
  float fft_msin[64];
  int32_t bitrev_tab[128];
};

// Built once per process; both directions hold the same values.
const TransformTables& inverse_transform_tables();
const TransformTables& forward_transform_tables();

int32_t bit_reverse(int32_t nbits, int32_t value);
void build_fft_tables(int32_t log2_size, float* fft_cos, float* fft_msin, int32_t* bitrev_tab);
void build_transform_tables(int32_t log2_size, float* cos_tab, float* msin_tab, float* post_a,
                            float* post_b, float* post_c, float* post_d, float* fft_cos,
                            float* fft_msin, int32_t* bitrev_tab);

// The 256-point DCT-IV core. re/im: the 128 pre-twiddled complex values,
// overwritten by the FFT; y: the 256 unscaled outputs.
void dct4_core_reference(float* re, float* im, float* y, const TransformTables& tables);

// Same contracts as imdct_band and mdct_band.
void imdct_band_reference(const float* spectrum, float* out, const float* window, int32_t reverse);
void mdct_band_reference(const float* block, float* out, const float* window, int32_t reverse);

}  // namespace quartet
