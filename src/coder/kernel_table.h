// The process-wide kernel table: every inner loop that has processor-specific
// forms is called through it. The generic forms live in the coder; platform
// fills the table once per process, climbing from them through the tiers the
// processor has, and the coder only reads it.
#pragma once

#include <atomic>
#include <cstdint>

namespace quartet {

// count is 1024 or 512; line is the state's delay-line storage; taps has 48 entries.
using QmfSplitKernel = void (*)(const float* input, float* low_out, float* high_out, int32_t count,
                                float* line, const float* taps);
// The arrays are 32-bit words: float for every kernel, Q14 integers between the
// levels of the fixed-point merge (bit patterns carried in the float storage).
using QmfMergeKernel = void (*)(const float* low_in, const float* high_in, float* out,
                                int32_t count, float* line, const float* taps);
using MaxMagnitudeKernel = float (*)(const float* values, int32_t count);
// spectrum[256] -> out[512], windowed.
using InverseTransformKernel = void (*)(const float* spectrum, float* out, const float* window,
                                        int32_t reverse);
// block[512] -> out[256].
using ForwardTransformKernel = void (*)(const float* block, float* out, const float* window,
                                        int32_t reverse);
// count samples of each channel buffer into interleaved 16-bit PCM: nearest,
// ties to even, limited to 16 bits (NaN gives the lower limit).
using FloatToPcmKernel = void (*)(const float* const* buffers, int16_t* pcm, int32_t count,
                                  int32_t channels);
// out[i] = the integer nearest lines[i] * gain, ties to even, as std::lrint gives it.
using RoundProductsKernel = void (*)(const float* lines, float gain, int32_t width, int32_t* out);
// One band's overlap-add, for i < 256: signal[i] = curve[i] * x[i] + overlap[i],
// then overlap[i] = x[256 + i] * curve[256 + i]; a null curve is 1 everywhere.
// x[512] is the inverse transform's output.
using OverlapBandKernel = void (*)(const float* x, const float* curve, float* signal,
                                   float* overlap);
// The radix-2 stages from span 4 on of a 1024-point complex transform, in
// place on re[1024], im[1024] whose first two stages are done; the twiddles of
// the stage of span L are entries L .. 2L - 1 of twiddle_re and twiddle_im.
using FftStagesKernel = void (*)(float* re, float* im, const float* twiddle_re,
                                 const float* twiddle_im);

// spread[q] = the sum over maskers m < count with level[m] > 0, in order, of
// level[m] * rows[72 m + q], for q < 72.
using SpreadMaskersKernel = void (*)(const float* level, int32_t count, const float* rows,
                                     float* spread);

// The energy of x[i] - q[i] * step over `width` lines, a multiple of 8: in
// eight partial sums, sum k over the lines i with i % 8 == k, then the eight
// added in order.
using QuantisationNoiseKernel = float (*)(const float* x, const int32_t* q, int32_t width,
                                          float step);

// out[i] = normalised[i] * gain limited to +-limit, then rounded to the
// nearest integer, ties to even, through the sum with 1.5 x 2^23; width is a
// multiple of 8 and limit small enough for that sum to round.
using QuantiseLimitedKernel = void (*)(const float* normalised, int32_t width, float gain,
                                       float limit, int32_t* out);

struct KernelTable {
  QmfSplitKernel qmf_split_kernel = nullptr;
  QmfMergeKernel qmf_merge_kernel = nullptr;
  // The floating-point merge, bit for bit the generic one, for decoders that
  // merge precisely whatever qmf_merge_kernel holds (the fixed-point merge on
  // every processor with SSE2 leaves about 0.9 LSB RMS of noise, this far
  // below 16-bit rounding). Its line holds the generic merge's history.
  QmfMergeKernel qmf_float_merge_kernel = nullptr;
  MaxMagnitudeKernel max_magnitude_kernel = nullptr;
  InverseTransformKernel imdct_band_kernel = nullptr;
  ForwardTransformKernel mdct_band_kernel = nullptr;
  FloatToPcmKernel float_to_pcm_kernel = nullptr;
  RoundProductsKernel round_products_kernel = nullptr;
  OverlapBandKernel overlap_band_kernel = nullptr;
  FftStagesKernel fft_stages_kernel = nullptr;
  SpreadMaskersKernel spread_maskers_kernel = nullptr;
  QuantisationNoiseKernel quantisation_noise_kernel = nullptr;
  QuantiseLimitedKernel quantise_limited_kernel = nullptr;

  bool operator==(const KernelTable&) const = default;
};

void qmf_split_generic(const float* input, float* low_out, float* high_out, int32_t count,
                       float* line, const float* taps);
void qmf_merge_generic(const float* low_in, const float* high_in, float* out, int32_t count,
                       float* line, const float* taps);
float max_magnitude(const float* values, int32_t count);
void imdct_band_generic(const float* spectrum, float* out, const float* window, int32_t reverse);
void mdct_band_generic(const float* block, float* out, const float* window, int32_t reverse);
void float_to_pcm_generic(const float* const* buffers, int16_t* pcm, int32_t count,
                          int32_t channels);
// The generic form from sample `done` on: the tail the vector forms leave.
void float_to_pcm_tail(const float* const* buffers, int16_t* pcm, int32_t done, int32_t count,
                       int32_t channels);
void round_products_generic(const float* lines, float gain, int32_t width, int32_t* out);
void overlap_band_generic(const float* x, const float* curve, float* signal, float* overlap);
void fft_stages_generic(float* re, float* im, const float* twiddle_re, const float* twiddle_im);
void spread_maskers_generic(const float* level, int32_t count, const float* rows, float* spread);
float quantisation_noise_generic(const float* x, const int32_t* q, int32_t width, float step);
void quantise_limited_generic(const float* normalised, int32_t width, float gain, float limit,
                              int32_t* out);

// Plain code for every processor: the forms every other kernel is held against.
inline constexpr KernelTable GENERIC_KERNELS = {
    .qmf_split_kernel = qmf_split_generic,
    .qmf_merge_kernel = qmf_merge_generic,
    .qmf_float_merge_kernel = qmf_merge_generic,
    .max_magnitude_kernel = max_magnitude,
    .imdct_band_kernel = imdct_band_generic,
    .mdct_band_kernel = mdct_band_generic,
    .float_to_pcm_kernel = float_to_pcm_generic,
    .round_products_kernel = round_products_generic,
    .overlap_band_kernel = overlap_band_generic,
    .fft_stages_kernel = fft_stages_generic,
    .spread_maskers_kernel = spread_maskers_generic,
    .quantisation_noise_kernel = quantisation_noise_generic,
    .quantise_limited_kernel = quantise_limited_generic,
};

// The table of this process once it is filled; null before.
extern std::atomic<const KernelTable*> filled_kernel_table;

// Fills the table on the first call on any thread; every call returns after
// the filling is complete.
const KernelTable& fill_kernel_table();

// The table of this process, filled on the first call and never changed
// afterwards. Inline, since the encoder asks for it in its inner loops.
inline const KernelTable& kernels() {
  const KernelTable* table = filled_kernel_table.load(std::memory_order_acquire);
  return table != nullptr ? *table : fill_kernel_table();
}

// Fills the table if no call has yet, and counts every call. Every
// configuration's start-up calls it, so that no frame pays for the detection.
void install_kernels();

}  // namespace quartet
