// The analysis window w and the synthesis window v that inverts it.
#include <cmath>
#include <cstdint>

#include "dsp/transform.h"
#include "memory.h"
#include "result.h"

namespace quartet {

namespace {
constexpr double PI = 3.14159265358979323846;
}  // namespace

int32_t build_window(int32_t n, double exponent, float* window) {
  if (n < 2 || n % 2 != 0) return RC_FAIL;
  const int32_t half = n / 2;
  float* rising = mem_new_zeroed<float>(static_cast<std::size_t>(half));
  if (rising == nullptr) return RC_FAIL;
  float* falling = mem_new_zeroed<float>(static_cast<std::size_t>(half));
  if (falling == nullptr) {
    mem_free(rising);
    return RC_FAIL;
  }
  for (int32_t i = 0; i < half; ++i) {
    const double s = std::sin(PI * ((i + 0.5) / half - 0.5));
    const auto value = static_cast<float>(std::pow(0.5 * (1.0 + s), exponent));
    rising[i] = value;
    falling[i] = value;
  }
  for (int32_t i = 0; i < half; ++i) {
    window[i] = rising[i];
    window[n - 1 - i] = falling[i];
  }
  mem_free(rising);
  mem_free(falling);
  return 0;
}

// v[n] = w[n] / (w[n]^2 + w[n']^2), n' the sample overlapping n in the
// neighbouring block, so that w.v over the overlap sums to one.
int32_t build_synthesis_window(int32_t n, double exponent, float* window) {
  if (n < 2 || n % 2 != 0) return RC_FAIL;
  float* w = mem_new_zeroed<float>(static_cast<std::size_t>(n));
  if (w == nullptr) return RC_FAIL;
  if (build_window(n, exponent, w) == RC_FAIL) {
    mem_free(w);
    return RC_FAIL;
  }
  const int32_t half = n / 2;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t partner = i < half ? half - 1 - i : 3 * half - 1 - i;
    const double wi = w[i];
    const double wp = w[partner];
    window[i] = static_cast<float>(wi / (wi * wi + wp * wp));
  }
  mem_free(w);
  return 0;
}

}  // namespace quartet
