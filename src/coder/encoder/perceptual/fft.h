// The power spectrum of 2048 real samples, for the hearing model.
#pragma once

#include <cstdint>

#include "result.h"

namespace quartet {

inline constexpr int32_t MODEL_FFT_SIZE = 2048;
inline constexpr int32_t MODEL_BINS = MODEL_FFT_SIZE / 2;
// Bins are as far apart as the codec's spectral lines.
inline constexpr double MODEL_LINE_HZ = static_cast<double>(SAMPLE_RATE) / MODEL_FFT_SIZE;

// Twiddles and window of one instance, built at configuration.
struct FftTables {
  float window[MODEL_FFT_SIZE];  // Hann, scaled so bins read as spectral-line energies
  float twiddle_re[MODEL_BINS];  // stage of span L at entries L .. 2L - 1
  float twiddle_im[MODEL_BINS];
  float post_re[MODEL_BINS];
  float post_im[MODEL_BINS];
  int16_t bit_reverse[MODEL_BINS];
};

// power_scale: the factor that makes a bin of white noise read as the mean
// energy of a spectral line of the same noise.
void build_fft_tables(FftTables* tables, float power_scale);

// power[k], k < 1024: the windowed power of bin k of the 2048 samples.
void power_spectrum(const float* samples, const FftTables* tables, float* power);

}  // namespace quartet
