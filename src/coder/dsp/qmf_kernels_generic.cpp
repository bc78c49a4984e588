// Generic QMF split and merge steps and the magnitude search: the reference
// forms that every processor-specific kernel is held against.
#include <cstdint>
#include <cstring>

#include "kernel_table.h"

namespace quartet {

// The split filters a delay line with the even and odd taps separately; the sum and difference of
// the two results are the half-rate bands. The merge turns each band pair back into a sum and a
// difference and filters those into two output samples. Both carry history in line, so a stream's
// blocks must arrive in order with an unchanged count.
void qmf_split_generic(const float* input, float* low_out, float* high_out, int32_t count,
                       float* line, const float* taps) {
  std::memmove(line, line + count, 47 * sizeof(float));
  std::memcpy(line + 47, input, static_cast<std::size_t>(count) * sizeof(float));
  for (int32_t k = 0; k < count / 2; ++k) {
    double even = 0.0;
    double odd = 0.0;
    for (int32_t j = 0; j < 24; ++j) {
      even += static_cast<double>(taps[2 * j]) * line[47 + 2 * k - 2 * j];
      odd += static_cast<double>(taps[2 * j + 1]) * line[46 + 2 * k - 2 * j];
    }
    low_out[k] = static_cast<float>(even + odd);
    high_out[k] = static_cast<float>(even - odd);
  }
}

void qmf_merge_generic(const float* low_in, const float* high_in, float* out, int32_t count,
                       float* line, const float* taps) {
  // Keeps 46 old words, one fewer than the split, because each step adds two new ones before
  // filtering: k = 0 reads line[0..47].
  std::memmove(line, line + count, 46 * sizeof(float));
  for (int32_t k = 0; k < count / 2; ++k) {
    line[46 + 2 * k] = low_in[k] + high_in[k];
    line[47 + 2 * k] = low_in[k] - high_in[k];
    double even_out = 0.0;
    double odd_out = 0.0;
    for (int32_t j = 0; j < 24; ++j) {
      even_out += static_cast<double>(taps[2 * j + 1]) * line[2 * k + 2 * j + 1];
      odd_out += static_cast<double>(taps[2 * j]) * line[2 * k + 2 * j];
    }
    out[2 * k] = static_cast<float>(even_out);
    out[2 * k + 1] = static_cast<float>(odd_out);
  }
}

float max_magnitude(const float* values, int32_t count) {
  // Compare magnitudes as sign-cleared bit patterns: orders non-negative floats.
  int32_t best = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &values[i], sizeof bits);
    // A NaN's pattern exceeds infinity's, so a NaN wins the search and is returned; a count of 0
    // gives 0.0f.
    const int32_t magnitude = static_cast<int32_t>(bits & 0x7FFFFFFFu);
    if (magnitude > best) best = magnitude;
  }
  float result;
  std::memcpy(&result, &best, sizeof result);
  return result;
}

}  // namespace quartet
