// The 512-sample gain curve of one band from the gain points of two frames.
#include <cstdint>

#include "dsp/gain_control.h"
#include "result.h"
#include "tables.h"

namespace quartet {

namespace {

constexpr int32_t CURVE_LENGTH = 512;
constexpr int32_t SEGMENT = 8;
constexpr int32_t SEGMENTS = CURVE_LENGTH / SEGMENT;
constexpr int32_t BLOCK_SEGMENTS = SEGMENTS / 2;

// Lays the points' levels over consecutive segment runs, each point ending at
// its location (shifted by offset); a point that ends before the run so far
// is skipped. add = 1 stacks the levels on what is there.
int32_t lay_points(const GainBand* band, int32_t offset, int32_t add, int32_t* exponents) {
  if (band->npoints < 0 || band->npoints > MAX_GAIN_POINTS) return RC_FAIL;
  int32_t start = 0;
  for (int32_t i = 0; i < band->npoints; ++i) {
    const int32_t level = gain_level_at(band->level_code[i]);
    if (level == RC_FAIL) return RC_FAIL;
    if (band->location[i] < 0 || band->location[i] >= BLOCK_SEGMENTS) return RC_FAIL;
    const int32_t end = band->location[i] + offset;
    if (start > end) continue;
    for (int32_t k = start; k <= end; ++k) exponents[k] = add ? exponents[k] + level : level;
    start = end + 1;
  }
  return 0;
}

float power_of_two(int32_t e) {
  const auto magnitude = static_cast<float>(1 << (e < 0 ? -e : e));
  return e < 0 ? 1.0f / magnitude : magnitude;
}

}  // namespace

int32_t build_gain_curve(int32_t length, const GainBand* prev, const GainBand* cur, float* out) {
  if (length != CURVE_LENGTH) return RC_FAIL;
  int32_t exponents[SEGMENTS] = {};
  if (lay_points(cur, BLOCK_SEGMENTS, 0, exponents) == RC_FAIL) return RC_FAIL;
  if (lay_points(prev, 0, 1, exponents) == RC_FAIL) return RC_FAIL;

  // From the end backwards: each segment ramps into the factor of the one after it.
  int32_t next = 0;
  float factor = 1.0f;
  for (int32_t k = SEGMENTS - 1; k >= 0; --k) {
    const int32_t e = -exponents[k];
    float* segment = out + SEGMENT * k;
    if (e == next) {
      for (int32_t j = 0; j < SEGMENT; ++j) segment[j] = factor;
    } else {
      factor = power_of_two(e);
      if (gain_ramp(segment, factor, next - e, SEGMENT) == RC_FAIL) return RC_FAIL;
    }
    next = e;
  }
  return 0;
}

}  // namespace quartet
