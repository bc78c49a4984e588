/*
 * Converts between NumPy arrays and the interleaved samples that the codec works on. Input is
 * checked and brought to C-contiguous int16 or float32 in native byte order; output hands a
 * vector's memory to NumPy without copying it. Both directions touch Python objects and so need
 * the GIL.
 */
#include "pcm_arrays.h"

#include <algorithm>
#include <string>

#include "py_support.h"

namespace quartet {

namespace {

constexpr auto KEEP = py::array::c_style | py::array::forcecast;

int32_t channels_of(const py::array &array) {
  if (array.ndim() == 1) return 1;
  if (array.ndim() != 2) throw py::value_error("samples must have the shape (n,) or (n, channels)");
  // Clamping before the cast keeps a huge dimension from wrapping: 2^32 + 2 columns would
  // otherwise pass as 2 channels.
  return checked_channels(int32_t(std::min<py::ssize_t>(array.shape(1), INT32_MAX)));
}

}  // namespace

PcmInput pcm_input(const py::handle &samples, int32_t channels) {
  const py::array given = py::array::ensure(samples);
  if (!given) throw py::type_error("samples must be a NumPy array or a sequence of numbers");
  PcmInput in;
  const char kind = given.dtype().kind();
  // Other integer widths are refused rather than cast, since their full scale is not that of
  // int16; floats of any width become float32.
  if (kind == 'i' && given.dtype().itemsize() == 2) {  // in either byte order
    in.array = py::array_t<int16_t, KEEP>::ensure(given);
  } else if (kind == 'f') {
    in.array = py::array_t<float, KEEP>::ensure(given);
    in.is_float = true;
  } else {
    throw py::type_error("samples must be int16 or floating point, not " +
                         std::string(py::str(given.dtype())));
  }
  in.channels = channels_of(in.array);
  in.frames = uint64_t(in.array.ndim() == 0 ? 0 : in.array.shape(0));
  if (channels != 0 && in.channels != channels)
    throw py::value_error("samples have " + std::to_string(in.channels) +
                          " channels; this stream has " + std::to_string(channels));
  return in;
}

py::array pcm_output(std::vector<int16_t> &&samples, int32_t channels) {
  auto *owned = new std::vector<int16_t>(std::move(samples));
  // The capsule is the array's base object, so the vector lives until the last view of the array
  // is gone.
  py::capsule release(owned, [](void *p) { delete static_cast<std::vector<int16_t> *>(p); });
  const py::ssize_t frames = py::ssize_t(owned->size() / size_t(channels));
  return py::array_t<int16_t>({frames, py::ssize_t(channels)}, owned->data(), release);
}

}  // namespace quartet
