// The 256-line MDCT of each QMF band, its tables and windows.
#pragma once

#include <cstdint>

namespace quartet {

inline constexpr int32_t band_reversed[4] = {0, 1, 0, 1};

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

struct TransformState {
  float history[1024];  // 256 per band
  const float* window;  // the instance's shared window (512)
};

// Built once per process; both directions hold the same values.
const TransformTables& inverse_transform_tables();
const TransformTables& forward_transform_tables();

int32_t bit_reverse(int32_t nbits, int32_t value);
void build_fft_tables(int32_t log2_size, float* fft_cos, float* fft_msin, int32_t* bitrev_tab);
void build_transform_tables(int32_t log2_size, float* cos_tab, float* msin_tab, float* post_a,
                            float* post_b, float* post_c, float* post_d, float* fft_cos,
                            float* fft_msin, int32_t* bitrev_tab);
int32_t build_window(int32_t n, double exponent, float* window);
int32_t build_synthesis_window(int32_t n, double exponent, float* window);

// spectrum[256] -> out[512], windowed.
void imdct_band(const float* spectrum, float* out, const float* window, int32_t reverse);
// block[512] -> out[256].
void mdct_band(const float* block, float* out, const float* window, int32_t reverse);

int32_t create_inverse_transform_states(TransformState** states, int32_t channels);
int32_t create_forward_transform_states(TransformState** states, int32_t channels);
void free_transform_states(TransformState** states, int32_t channels);

}  // namespace quartet
