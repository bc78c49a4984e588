// The SSE2 tier. The MMX and SSE members of the QMF families are chosen by
// their own flags (select_kernels.cpp).
#include "platform/kernel_tiers.h"

#if QUARTET_X86

#include <cstdint>

namespace quartet {

void qmf_float_merge_sse2(const float* low_in, const float* high_in, float* out, int32_t count,
                          float* line, const float* taps);
void imdct_band_sse(const float* spectrum, float* out, const float* window, int32_t reverse);
void mdct_band_sse(const float* block, float* out, const float* window, int32_t reverse);
void float_to_pcm_sse2(const float* const* buffers, int16_t* pcm, int32_t count, int32_t channels);
void round_products_sse2(const float* lines, float gain, int32_t width, int32_t* out);

extern const KernelTable SSE2_KERNELS = {
    .qmf_float_merge_kernel = qmf_float_merge_sse2,
    .imdct_band_kernel = imdct_band_sse,
    .mdct_band_kernel = mdct_band_sse,
    .float_to_pcm_kernel = float_to_pcm_sse2,
    .round_products_kernel = round_products_sse2,
};

}  // namespace quartet

#endif  // QUARTET_X86
