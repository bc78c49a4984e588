// The end of every vector magnitude search: the generic form takes the values
// that do not fill a step, and the larger of the two answers wins. Internal
// linkage, so that each instruction-set file keeps its own copy.
#pragma once

#include <cstdint>

#include "kernel_table.h"

namespace quartet {
namespace {

inline float with_generic_tail(int32_t vector_best, const float* values, int32_t from,
                               int32_t count) {
  const float tail = max_magnitude(values + from, count - from);
  int32_t tail_bits;
  __builtin_memcpy(&tail_bits, &tail, sizeof tail_bits);
  const int32_t best = vector_best > tail_bits ? vector_best : tail_bits;
  float magnitude;
  __builtin_memcpy(&magnitude, &best, sizeof magnitude);
  return magnitude;
}

}  // namespace
}  // namespace quartet
