#include "encoder/quantise.h"

#include <cmath>

#include "codec_config.h"
#include "kernel_table.h"

namespace quartet {

namespace {

// wl_max + 0.5 by word length.
constexpr float QUANTISER_GAIN[8] = {0.0f, 1.5f, 2.5f, 3.5f, 4.5f, 7.5f, 15.5f, 31.5f};
constexpr float ATTENUATION = 0.794328213f;  // about 2^(-1/3), one scale-factor step

inline int32_t clip(int32_t q, int32_t max) { return q > max ? max : (q < -max ? -max : q); }

}  // namespace

void round_products_generic(const float* lines, float gain, int32_t width, int32_t* out) {
  for (int32_t i = 0; i < width; ++i) out[i] = static_cast<int32_t>(std::lrint(lines[i] * gain));
}

int32_t quantise_subband(const CodecConfig* config, int32_t wl, int32_t attenuate, int32_t width,
                         const float* lines, int32_t* out) {
  if (wl == 0) return 0;
  const float gain = attenuate != 0 ? QUANTISER_GAIN[wl] * ATTENUATION : QUANTISER_GAIN[wl];
  const int32_t max = config->wl_max[wl];
  // Normalised lines lie below 1 except where the scale factor was bounded, so
  // the clip only acts on those (and on a product that rounds up to the edge).
  kernels().round_products_kernel(lines, gain, width, out);
  for (int32_t i = 0; i < width; ++i) out[i] = clip(out[i], max);
  return 6 + count_code_bits(&config->spectral_tables[0][wl], out, width);
}

int32_t quantise_tonal_value(float x, float scale, int32_t max) {
  const float q = std::floor((static_cast<float>(max) + 0.5f) * x / scale + 0.5f);
  if (q > static_cast<float>(max)) return max;
  if (q < -static_cast<float>(max)) return -max;
  return static_cast<int32_t>(q);
}

}  // namespace quartet
