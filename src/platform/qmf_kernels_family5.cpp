// QMF split and merge steps ordered for family-5 processors: the split walks
// each window from its oldest sample forward, the merge lays down a call's sums
// and differences before filtering them. Same double-precision arithmetic as
// the generic steps, so the results agree with them up to rounding.
#include <cstdint>
#include <cstring>

#include "platform/qmf_kernels.h"

namespace quartet {

void qmf_split_family5(const float* input, float* low_out, float* high_out, int32_t count,
                       float* line, const float* taps) {
  std::memmove(line, line + count, 47 * sizeof(float));
  std::memcpy(line + 47, input, static_cast<std::size_t>(count) * sizeof(float));
  for (int32_t k = 0; k < count / 2; ++k) {
    // Oldest sample first; the taps are symmetric, so the odd offsets from the
    // oldest sample are the even distances from the newest.
    const float* window = line + 2 * k;
    double even_offsets = 0.0;
    double odd_offsets = 0.0;
    for (int32_t i = 0; i < 48; i += 2) {
      even_offsets += static_cast<double>(taps[i]) * window[i];
      odd_offsets += static_cast<double>(taps[i + 1]) * window[i + 1];
    }
    low_out[k] = static_cast<float>(odd_offsets + even_offsets);
    high_out[k] = static_cast<float>(odd_offsets - even_offsets);
  }
}

void qmf_merge_family5(const float* low_in, const float* high_in, float* out, int32_t count,
                       float* line, const float* taps) {
  std::memmove(line, line + count, 46 * sizeof(float));
  const int32_t half = count / 2;
  // Output pair k reads the line only up to the pair it adds, so the whole
  // call's sums and differences can be laid down first.
  for (int32_t k = 0; k < half; ++k) {
    line[46 + 2 * k] = low_in[k] + high_in[k];
    line[47 + 2 * k] = low_in[k] - high_in[k];
  }
  for (int32_t k = 0; k < half; ++k) {
    const float* window = line + 2 * k;
    double even_out = 0.0;
    double odd_out = 0.0;
    for (int32_t j = 0; j < 24; ++j) {
      even_out += static_cast<double>(taps[2 * j + 1]) * window[2 * j + 1];
      odd_out += static_cast<double>(taps[2 * j]) * window[2 * j];
    }
    out[2 * k] = static_cast<float>(even_out);
    out[2 * k + 1] = static_cast<float>(odd_out);
  }
}

}  // namespace quartet
