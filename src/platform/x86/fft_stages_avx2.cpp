// The model transform's stages, two at a time as in the generic form, eight
// points per step from span 16 on and four at spans 4 and 8: the products and
// sums of the generic form, unfused, so the bits are the same.
// Built with AVX2 enabled: nothing here may be shared with other files.
#include "platform/target.h"

#if QUARTET_X86

#include <immintrin.h>

#include <cstdint>

#include "encoder/perceptual/fft.h"  // constants only

namespace quartet {

namespace {

constexpr int32_t POINTS = MODEL_BINS;  // of the complex transform

// b times the twiddle w leaves a - bw in b and a + bw in a, for vectors of
// four or eight; built without contraction, the products stay unfused.
template <class Vector>
inline void butterfly(Vector& ar, Vector& ai, Vector& br, Vector& bi, Vector wr, Vector wi) {
  const Vector tr = br * wr - bi * wi;
  const Vector ti = br * wi + bi * wr;
  br = ar - tr;
  bi = ai - ti;
  ar = ar + tr;
  ai = ai + ti;
}

// Spans 4 and 8: each group of sixteen points in four vectors of four.
void first_pair(float* re, float* im, const float* twiddle_re, const float* twiddle_im) {
  const __m128 w1r = _mm_loadu_ps(twiddle_re + 4), w1i = _mm_loadu_ps(twiddle_im + 4);
  const __m128 w2r = _mm_loadu_ps(twiddle_re + 8), w2i = _mm_loadu_ps(twiddle_im + 8);
  const __m128 w3r = _mm_loadu_ps(twiddle_re + 12), w3i = _mm_loadu_ps(twiddle_im + 12);
  for (int32_t start = 0; start < POINTS; start += 16) {
    float* r = re + start;
    float* i = im + start;
    __m128 r0 = _mm_loadu_ps(r), r1 = _mm_loadu_ps(r + 4), r2 = _mm_loadu_ps(r + 8),
           r3 = _mm_loadu_ps(r + 12);
    __m128 i0 = _mm_loadu_ps(i), i1 = _mm_loadu_ps(i + 4), i2 = _mm_loadu_ps(i + 8),
           i3 = _mm_loadu_ps(i + 12);
    butterfly(r0, i0, r1, i1, w1r, w1i);
    butterfly(r2, i2, r3, i3, w1r, w1i);
    butterfly(r0, i0, r2, i2, w2r, w2i);
    butterfly(r1, i1, r3, i3, w3r, w3i);
    _mm_storeu_ps(r, r0);
    _mm_storeu_ps(r + 4, r1);
    _mm_storeu_ps(r + 8, r2);
    _mm_storeu_ps(r + 12, r3);
    _mm_storeu_ps(i, i0);
    _mm_storeu_ps(i + 4, i1);
    _mm_storeu_ps(i + 8, i2);
    _mm_storeu_ps(i + 12, i3);
  }
}

// Spans `span` and 2 span, span at least 16.
void wide_pair(float* re, float* im, const float* twiddle_re, const float* twiddle_im,
               int32_t span) {
  const float* w1r = twiddle_re + span;
  const float* w1i = twiddle_im + span;
  const float* w2r = twiddle_re + 2 * span;
  const float* w2i = twiddle_im + 2 * span;
  for (int32_t start = 0; start < POINTS; start += 4 * span) {
    for (int32_t j = 0; j < span; j += 8) {
      float* r = re + start + j;
      float* i = im + start + j;
      __m256 r0 = _mm256_loadu_ps(r), r1 = _mm256_loadu_ps(r + span),
             r2 = _mm256_loadu_ps(r + 2 * span), r3 = _mm256_loadu_ps(r + 3 * span);
      __m256 i0 = _mm256_loadu_ps(i), i1 = _mm256_loadu_ps(i + span),
             i2 = _mm256_loadu_ps(i + 2 * span), i3 = _mm256_loadu_ps(i + 3 * span);
      const __m256 ar = _mm256_loadu_ps(w1r + j), ai = _mm256_loadu_ps(w1i + j);
      butterfly(r0, i0, r1, i1, ar, ai);
      butterfly(r2, i2, r3, i3, ar, ai);
      butterfly(r0, i0, r2, i2, _mm256_loadu_ps(w2r + j), _mm256_loadu_ps(w2i + j));
      butterfly(r1, i1, r3, i3, _mm256_loadu_ps(w2r + span + j), _mm256_loadu_ps(w2i + span + j));
      _mm256_storeu_ps(r, r0);
      _mm256_storeu_ps(r + span, r1);
      _mm256_storeu_ps(r + 2 * span, r2);
      _mm256_storeu_ps(r + 3 * span, r3);
      _mm256_storeu_ps(i, i0);
      _mm256_storeu_ps(i + span, i1);
      _mm256_storeu_ps(i + 2 * span, i2);
      _mm256_storeu_ps(i + 3 * span, i3);
    }
  }
}

}  // namespace

void fft_stages_avx2(float* re, float* im, const float* twiddle_re, const float* twiddle_im) {
  first_pair(re, im, twiddle_re, twiddle_im);
  for (int32_t span = 16; span < POINTS; span *= 4) wide_pair(re, im, twiddle_re, twiddle_im, span);
}

}  // namespace quartet

#endif  // QUARTET_X86
