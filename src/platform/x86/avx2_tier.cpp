// The AVX2 tier, for processors that also have FMA.
#include "platform/kernel_tiers.h"

#if QUARTET_X86

#include <cstdint>

namespace quartet {

// These declarations are repeated by hand, since the AVX2 files share no header with this one.
// Parameter types are part of the linked name, so a mismatch there fails at link time, but a
// differing return type would go unnoticed.
void qmf_split_avx2(const float* input, float* low_out, float* high_out, int32_t count, float* line,
                    const float* taps);
void qmf_merge_fixed16_avx2(const float* low_in, const float* high_in, float* out, int32_t count,
                            float* line, const float* taps);
void qmf_float_merge_avx2(const float* low_in, const float* high_in, float* out, int32_t count,
                          float* line, const float* taps);
float max_magnitude_avx2(const float* values, int32_t count);
void float_to_pcm_avx2(const float* const* buffers, int16_t* pcm, int32_t count, int32_t channels);
void overlap_band_avx2(const float* x, const float* curve, float* signal, float* overlap);
void imdct_band_avx2(const float* spectrum, float* out, const float* window, int32_t reverse);
void mdct_band_avx2(const float* block, float* out, const float* window, int32_t reverse);
// Works in place on re and im; the twiddles of span s start at index s of their tables.
void fft_stages_avx2(float* re, float* im, const float* twiddle_re, const float* twiddle_im);
void spread_maskers_avx2(const float* level, int32_t count, const float* rows, float* spread);
// Loads eight lines per step with no tail loop, so width must be a multiple of 8: 12 would read 16
// values.
float quantisation_noise_avx2(const float* x, const int32_t* q, int32_t width, float step);
// The same rule for width, here also for writes to out. Limiting comes before rounding, and under
// the default rounding mode ties go to even: 2.5 becomes 2.
void quantise_limited_avx2(const float* normalised, int32_t width, float gain, float limit,
                           int32_t* out);

// round_products_kernel is not named, so it stays null and climb_tier keeps the lower tier's.
// Designated initialisers must follow the member order of KernelTable.
extern const KernelTable AVX2_KERNELS = {
    .qmf_split_kernel = qmf_split_avx2,
    .qmf_merge_kernel = qmf_merge_fixed16_avx2,
    .qmf_float_merge_kernel = qmf_float_merge_avx2,
    .max_magnitude_kernel = max_magnitude_avx2,
    .imdct_band_kernel = imdct_band_avx2,
    .mdct_band_kernel = mdct_band_avx2,
    .float_to_pcm_kernel = float_to_pcm_avx2,
    .overlap_band_kernel = overlap_band_avx2,
    .fft_stages_kernel = fft_stages_avx2,
    .spread_maskers_kernel = spread_maskers_avx2,
    .quantisation_noise_kernel = quantisation_noise_avx2,
    .quantise_limited_kernel = quantise_limited_avx2,
};

}  // namespace quartet

#endif  // QUARTET_X86
