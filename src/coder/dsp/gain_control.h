// Gain curves from the gain points of two consecutive frames.
#pragma once

#include <cstdint>

#include "channel_state.h"

namespace quartet {

// 512-sample curve: older block from prev's points on top of cur's first level,
// newer block from cur's points. RC_FAIL for a bad code or a step above 12.
int32_t build_gain_curve(int32_t length, const GainBand* prev, const GainBand* cur, float* out);
int32_t gain_ramp(float* out, float f, int32_t d, int32_t length);

}  // namespace quartet
