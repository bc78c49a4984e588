// The NEON tier: four-lane single precision and the 16-bit multiply-accumulate,
// the two things the x86 members of the QMF families stand for, with the
// transforms, the PCM conversion, the rounding and the magnitude search.
#include "platform/kernel_tiers.h"

#if QUARTET_ARM64

#include <cstdint>

namespace quartet {

void qmf_split_neon(const float* input, float* low_out, float* high_out, int32_t count, float* line,
                    const float* taps);
void qmf_merge_fixed16_neon(const float* low_in, const float* high_in, float* out, int32_t count,
                            float* line, const float* taps);
void qmf_float_merge_neon(const float* low_in, const float* high_in, float* out, int32_t count,
                          float* line, const float* taps);
float max_magnitude_neon(const float* values, int32_t count);
void imdct_band_neon(const float* spectrum, float* out, const float* window, int32_t reverse);
void mdct_band_neon(const float* block, float* out, const float* window, int32_t reverse);
void float_to_pcm_neon(const float* const* buffers, int16_t* pcm, int32_t count, int32_t channels);
void round_products_neon(const float* lines, float gain, int32_t width, int32_t* out);

extern const KernelTable NEON_KERNELS = {
    .qmf_split_kernel = qmf_split_neon,
    .qmf_merge_kernel = qmf_merge_fixed16_neon,
    .qmf_float_merge_kernel = qmf_float_merge_neon,
    .max_magnitude_kernel = max_magnitude_neon,
    .imdct_band_kernel = imdct_band_neon,
    .mdct_band_kernel = mdct_band_neon,
    .float_to_pcm_kernel = float_to_pcm_neon,
    .round_products_kernel = round_products_neon,
};

}  // namespace quartet

#endif  // QUARTET_ARM64
