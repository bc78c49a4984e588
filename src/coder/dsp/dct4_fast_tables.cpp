// The twiddle and post-rotation rows of the four-lane DCT-IV, computed in
// double precision and stored as float, once per process.
#include <cmath>
#include <cstdint>

#include "built_once.h"
#include "dsp/dct4_fast.h"

namespace quartet {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double FORWARD_SCALE = 1.0 / 128.0;

// exp(-i.angle)
void unit(double angle, float* re, float* im) {
  *re = static_cast<float>(std::cos(angle));
  *im = static_cast<float>(-std::sin(angle));
}

Radix4Twiddles radix4_twiddles(int32_t span) {
  Radix4Twiddles w{};
  for (int32_t row = 0; row < 3; ++row) {
    for (int32_t j = 0; j < span; ++j) {
      unit(2.0 * PI * (row + 1) * j / (4.0 * span), &w.re[row][j], &w.im[row][j]);
    }
  }
  return w;
}

// c = F.w with w = cos - i.sin: y[2k] = Re c = F.re.cos + F.im.sin and
// y[255-2k] = -Im c = F.re.sin - F.im.cos, each times its sign.
void set_rotation(PostRotation& r, int32_t k, double even_sign, double odd_sign) {
  const double angle = PI * (k + 0.125) / 256.0;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  r.even_re[k] = static_cast<float>(even_sign * c);
  r.even_im[k] = static_cast<float>(even_sign * s);
  r.odd_re[k] = static_cast<float>(odd_sign * s);
  r.odd_im[k] = static_cast<float>(-odd_sign * c);
}

Dct4FastTables make_tables() {
  Dct4FastTables t{};
  for (int32_t n = 0; n < DCT4_COMPLEX; ++n)
    unit(PI * (n + 0.125) / 256.0, &t.pre_re[n], &t.pre_im[n]);
  t.span4 = radix4_twiddles(4);
  t.span16 = radix4_twiddles(16);
  for (int32_t j = 0; j < 64; ++j) unit(2.0 * PI * j / 128.0, &t.last_re[j], &t.last_im[j]);
  for (int32_t k = 0; k < DCT4_COMPLEX; ++k) {
    set_rotation(t.forward, k, FORWARD_SCALE, FORWARD_SCALE);
    // y[2k] lies below 128 for k < 64, y[255-2k] for k >= 64.
    set_rotation(t.inverse, k, k < 64 ? -1.0 : 1.0, k < 64 ? 1.0 : -1.0);
  }
  return t;
}

}  // namespace

const Dct4FastTables& dct4_fast_tables() { return built_once<Dct4FastTables, make_tables>(); }

}  // namespace quartet
