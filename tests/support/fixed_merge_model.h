// The fixed-point QMF merge written out plainly, one value at a time: the
// model that the vector kernel must reproduce bit for bit. It keeps its own
// history, so a run of calls of the kernel on one line compares with a run of
// calls of one model.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quartet::test {

class FixedMergeModel {
 public:
  explicit FixedMergeModel(int32_t count);

  // First level: float band samples in, Q14 integers out.
  std::vector<int32_t> merge_floats(const float* low, const float* high);
  // Final level: Q14 integers in, floats on the PCM scale out.
  std::vector<float> merge_q14(const int32_t* low, const int32_t* high);

  // Whether any 24-tap sum left the 32-bit range (it never may).
  bool overflowed() const { return overflowed_; }

 private:
  void start_call();
  std::vector<int32_t> filter();

  int32_t half_;
  std::vector<int16_t> sum_;
  std::vector<int16_t> difference_;
  std::array<int32_t, 24> sum_taps_{};
  std::array<int32_t, 24> difference_taps_{};
  bool overflowed_ = false;
};

}  // namespace quartet::test
