// The public header's rate table as columns for range loops: the thirteen
// coded frame sizes and the rate keys they give at 44100 Hz, in the same order.
#pragma once

#include <array>
#include <cstdint>

#include "quartet.h"

namespace quartet::test {

using RateColumn = std::array<int32_t, QUARTET_RATE_COUNT>;

inline RateColumn rate_column(int32_t QuartetRate::*field) {
  RateColumn column{};
  for (int32_t i = 0; i < QUARTET_RATE_COUNT; ++i) column[size_t(i)] = quartet_rate_at(i).*field;
  return column;
}

inline const RateColumn FRAME_SIZES = rate_column(&QuartetRate::frame_bytes);
inline const RateColumn RATE_KEYS = rate_column(&QuartetRate::kbps);

}  // namespace quartet::test
