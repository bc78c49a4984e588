// Gain bands written as (level code, location) pairs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "channel_state.h"

namespace quartet::test {

inline GainBand gain_band(std::initializer_list<std::pair<int32_t, int32_t>> points) {
  GainBand band{};
  for (const auto& [code, location] : points) {
    band.level_code[band.npoints] = code;
    band.location[band.npoints] = location;
    ++band.npoints;
  }
  return band;
}

}  // namespace quartet::test
