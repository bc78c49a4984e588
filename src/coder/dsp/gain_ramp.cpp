// Geometric 8-sample ramps between gain factors, from a table of powers of two.
#include <cmath>
#include <cstdint>

#include "built_once.h"
#include "dsp/gain_control.h"
#include "result.h"

namespace quartet {

namespace {

constexpr int32_t RAMP_LENGTH = 8;
constexpr int32_t MAX_RAMP_STEP = 12;

struct RampTable {
  float t[MAX_RAMP_STEP + 1][RAMP_LENGTH + 1];  // t[m][j] = 2^(m*j/8); row and column 0 unused
};

RampTable make_ramp_table() {
  RampTable table{};
  for (int32_t m = 1; m <= MAX_RAMP_STEP; ++m) {
    for (int32_t j = 1; j <= RAMP_LENGTH; ++j) {
      table.t[m][j] = static_cast<float>(std::exp2(static_cast<long double>(m * j) / RAMP_LENGTH));
    }
  }
  return table;
}

const RampTable& ramp_table() { return built_once<RampTable, make_ramp_table>(); }

}  // namespace

// out[j] = f * 2^(d*j/8), j = 0..7: from f towards the next segment's 2^d * f.
int32_t gain_ramp(float* out, float f, int32_t d, int32_t length) {
  const RampTable& table = ramp_table();
  if (d == 0 || d > MAX_RAMP_STEP || d < -MAX_RAMP_STEP || length != RAMP_LENGTH) return RC_FAIL;
  if (d > 0) {
    const float* row = table.t[d];
    out[0] = f;
    for (int32_t j = 1; j < RAMP_LENGTH; ++j) out[j] = f * row[j];
  } else {
    const float* row = table.t[-d];
    const float base = f / row[RAMP_LENGTH];
    for (int32_t j = 0; j < RAMP_LENGTH; ++j) out[j] = base * row[RAMP_LENGTH - j];
  }
  return 0;
}

}  // namespace quartet
