#include "encoder/perceptual/fft.h"

#include <cmath>
#include <numbers>

#include "kernel_table.h"

namespace quartet {

namespace {

constexpr int32_t HALF = MODEL_BINS;  // complex points of the packed transform
constexpr int32_t LOG2_HALF = 10;

// Four butterflies of one stage; fixed length and unaliased, so that the
// compiler keeps them in vector registers.
inline void butterflies4(float* __restrict ar, float* __restrict ai, float* __restrict br,
                         float* __restrict bi, const float* __restrict wre,
                         const float* __restrict wim) {
  for (int32_t k = 0; k < 4; ++k) {
    const float tr = br[k] * wre[k] - bi[k] * wim[k];
    const float ti = br[k] * wim[k] + bi[k] * wre[k];
    br[k] = ar[k] - tr;
    bi[k] = ai[k] - ti;
    ar[k] += tr;
    ai[k] += ti;
  }
}

// Four bins of the real spectrum from the packed transform and its mirror.
inline void split_bins4(const float* __restrict re, const float* __restrict im,
                        const float* __restrict mre, const float* __restrict mim,
                        const float* __restrict pre, const float* __restrict pim,
                        float* __restrict power) {
  for (int32_t j = 0; j < 4; ++j) {
    const float er = 0.5f * (re[j] + mre[j]);
    const float ei = 0.5f * (im[j] - mim[j]);
    const float orr = 0.5f * (im[j] + mim[j]);
    const float oi = -0.5f * (re[j] - mre[j]);
    const float xr = er + orr * pre[j] - oi * pim[j];
    const float xi = ei + orr * pim[j] + oi * pre[j];
    power[j] = xr * xr + xi * xi;
  }
}

// In-place radix-2 transform of HALF complex points in bit-reversed order.
void complex_fft(float* re, float* im, const FftTables* t) {
  // The first two stages need no multiplications.
  for (int32_t k = 0; k < HALF; k += 4) {
    const float a0r = re[k] + re[k + 1], a0i = im[k] + im[k + 1];
    const float a1r = re[k] - re[k + 1], a1i = im[k] - im[k + 1];
    const float b0r = re[k + 2] + re[k + 3], b0i = im[k + 2] + im[k + 3];
    const float b1r = re[k + 2] - re[k + 3], b1i = im[k + 2] - im[k + 3];
    re[k] = a0r + b0r;
    im[k] = a0i + b0i;
    re[k + 2] = a0r - b0r;
    im[k + 2] = a0i - b0i;
    // Times -i.
    re[k + 1] = a1r + b1i;
    im[k + 1] = a1i - b1r;
    re[k + 3] = a1r - b1i;
    im[k + 3] = a1i + b1r;
  }
  kernels().fft_stages_kernel(re, im, t->twiddle_re, t->twiddle_im);
}

}  // namespace

void fft_stages_generic(float* re, float* im, const float* twiddle_re, const float* twiddle_im) {
  // Stages in pairs: the four points that two stages combine are read and
  // written once, with the same operations as stage after stage.
  static_assert(LOG2_HALF % 2 == 0);
  for (int32_t span = 4; span < HALF; span *= 4) {
    // Each stage's twiddles lie one after another.
    const float* wre = twiddle_re + span;
    const float* wim = twiddle_im + span;
    const float* wre2 = twiddle_re + 2 * span;
    const float* wim2 = twiddle_im + 2 * span;
    for (int32_t start = 0; start < HALF; start += 4 * span) {
      for (int32_t j = 0; j < span; j += 4) {
        float pr[4][4];
        float pi[4][4];
        for (int32_t q = 0; q < 4; ++q) {
          for (int32_t k = 0; k < 4; ++k) {
            pr[q][k] = re[start + q * span + j + k];
            pi[q][k] = im[start + q * span + j + k];
          }
        }
        butterflies4(pr[0], pi[0], pr[1], pi[1], wre + j, wim + j);
        butterflies4(pr[2], pi[2], pr[3], pi[3], wre + j, wim + j);
        butterflies4(pr[0], pi[0], pr[2], pi[2], wre2 + j, wim2 + j);
        butterflies4(pr[1], pi[1], pr[3], pi[3], wre2 + span + j, wim2 + span + j);
        for (int32_t q = 0; q < 4; ++q) {
          for (int32_t k = 0; k < 4; ++k) {
            re[start + q * span + j + k] = pr[q][k];
            im[start + q * span + j + k] = pi[q][k];
          }
        }
      }
    }
  }
}

void build_fft_tables(FftTables* t, float power_scale) {
  const double pi = std::numbers::pi;
  // The power of a bin is (sum of windowed samples)^2; the scale folds in the
  // window's energy so that white noise reads as its line energy.
  double window_energy = 0.0;
  for (int32_t n = 0; n < MODEL_FFT_SIZE; ++n) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * pi * (n + 0.5) / MODEL_FFT_SIZE);
    window_energy += w * w;
  }
  const double gain = std::sqrt(static_cast<double>(power_scale) / window_energy);
  for (int32_t n = 0; n < MODEL_FFT_SIZE; ++n) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * pi * (n + 0.5) / MODEL_FFT_SIZE);
    t->window[n] = static_cast<float>(w * gain);
  }
  for (int32_t span = 4; span < HALF; span *= 2) {
    for (int32_t j = 0; j < span; ++j) {
      t->twiddle_re[span + j] = static_cast<float>(std::cos(-pi * j / span));
      t->twiddle_im[span + j] = static_cast<float>(std::sin(-pi * j / span));
    }
  }
  for (int32_t k = 0; k < HALF; ++k) {
    t->post_re[k] = static_cast<float>(std::cos(-2.0 * pi * k / MODEL_FFT_SIZE));
    t->post_im[k] = static_cast<float>(std::sin(-2.0 * pi * k / MODEL_FFT_SIZE));
    int32_t r = 0;
    for (int32_t b = 0; b < LOG2_HALF; ++b) r |= ((k >> b) & 1) << (LOG2_HALF - 1 - b);
    t->bit_reverse[k] = static_cast<int16_t>(r);
  }
}

void power_spectrum(const float* x, const FftTables* t, float* power) {
  // Even samples as real parts, odd as imaginary: one transform of half the size.
  float re[HALF];
  float im[HALF];
  for (int32_t n = 0; n < HALF; ++n) {
    const int32_t r = t->bit_reverse[n];
    re[r] = x[2 * n] * t->window[2 * n];
    im[r] = x[2 * n + 1] * t->window[2 * n + 1];
  }
  complex_fft(re, im, t);
  // Each bin needs its mirror HALF - k; a reversed copy keeps the loop straight.
  float mirror_re[HALF];
  float mirror_im[HALF];
  mirror_re[0] = re[0];
  mirror_im[0] = im[0];
  for (int32_t k = 1; k < HALF; ++k) {
    mirror_re[k] = re[HALF - k];
    mirror_im[k] = im[HALF - k];
  }
  for (int32_t k = 0; k < HALF; k += 4) {
    split_bins4(re + k, im + k, mirror_re + k, mirror_im + k, t->post_re + k, t->post_im + k,
                power + k);
  }
}

}  // namespace quartet
