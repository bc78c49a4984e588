// NumPy arrays of samples in and out: shape (n,) or (n, channels), int16,
// int32 (full scale ±2^31) or finite floats of full scale ±1.0 in, int16 of
// shape (n, channels) out.
#pragma once

#include <pybind11/numpy.h>

#include <cstdint>
#include <vector>

namespace quartet {

namespace py = pybind11;

struct PcmInput {
  py::array array;  // C-contiguous int16 or float32 (int32 scaled), kept alive while coding
  bool is_float = false;
  uint64_t frames = 0;
  int32_t channels = 0;

  // Calls `code` with a pointer to the interleaved samples of the array's type.
  template <typename Code>
  auto visit(Code&& code) const {
    if (is_float) return code(static_cast<const float*>(array.data()));
    return code(static_cast<const int16_t*>(array.data()));
  }
};

struct PcmLayout {
  uint64_t frames = 0;
  int32_t channels = 0;
};

// The frames and channels of samples, with pcm_input's checks of their type
// and shape (not of their values), without converting them.
PcmLayout pcm_layout(const py::handle& samples);

// Raises TypeError or ValueError for samples that cannot be coded; with
// `channels` other than 0 the array must have that many.
PcmInput pcm_input(const py::handle& samples, int32_t channels);

py::array pcm_output(std::vector<int16_t>&& samples, int32_t channels);

}  // namespace quartet
