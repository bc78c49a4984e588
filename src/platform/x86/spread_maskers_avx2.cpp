// The masking model's spreading with the 72 sums held in nine registers
// across all maskers: the products and sums of the generic form, in its
// order and unfused, so the bits are the same.
// Built with AVX2 enabled: nothing here may be shared with other files.
#include "platform/target.h"

#if QUARTET_X86

#include <immintrin.h>

#include <cstdint>

#include "encoder/perceptual/masking_model.h"  // constants only

namespace quartet {

namespace {
constexpr int32_t ROW = MAX_PARTITIONS;
constexpr int32_t VECTORS = ROW / 8;
static_assert(ROW % 8 == 0);
}  // namespace

void spread_maskers_avx2(const float* level, int32_t count, const float* rows, float* spread) {
  __m256 sum[VECTORS];
  for (__m256& s : sum) s = _mm256_setzero_ps();
  for (int32_t m = 0; m < count; ++m) {
    if (level[m] <= 0.0f) continue;
    const __m256 l = _mm256_set1_ps(level[m]);
    const float* row = rows + ROW * m;
    for (int32_t v = 0; v < VECTORS; ++v) {
      sum[v] = _mm256_add_ps(sum[v], _mm256_mul_ps(l, _mm256_loadu_ps(row + 8 * v)));
    }
  }
  for (int32_t v = 0; v < VECTORS; ++v) _mm256_storeu_ps(spread + 8 * v, sum[v]);
}

}  // namespace quartet

#endif  // QUARTET_X86
