// The history the fixed-point QMF merge keeps between calls, in the line
// storage: 23 values of the sum line, then 23 of the difference line, as bytes.
// Built once without wider instructions; every form of the merge calls it.
#pragma once

#include <cstdint>

namespace quartet::fixed_merge {

// Copies the history from the storage to the start of both lines.
void load_history(const float* storage, int16_t* sum, int16_t* difference);

// Keeps the last 23 values of both lines, which end `half` values further on.
void store_history(const int16_t* sum, const int16_t* difference, int32_t half, float* storage);

}  // namespace quartet::fixed_merge
