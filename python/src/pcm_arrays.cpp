/*
 * Converts between NumPy arrays and the interleaved samples the codec works on. pcm_input sorts
 * the array by dtype, brings it to contiguous int16 or float32 and then checks its channels;
 * pcm_layout makes the type and shape checks alone. pcm_output goes the other way and hands a
 * decoded vector to NumPy without copying it. All of it touches Python objects, so the caller must
 * hold the GIL.
 */
#include "pcm_arrays.h"

#include <algorithm>
#include <string>
#include <vector>

#include "py_support.h"

namespace quartet {

namespace {

// c_style makes strided or Fortran-ordered input contiguous by rows, which is what interleaved
// means here; forcecast lets float64 narrow to float32.
constexpr auto KEEP = py::array::c_style | py::array::forcecast;

// Full scale of 32-bit samples: ±2^31, as the tool reads 24- and 32-bit files.
constexpr float INT32_FULL_SCALE = 2147483648.0f;

std::string shape_text(const py::array& array) {
  return "(" + std::to_string(array.shape(0)) + ", " + std::to_string(array.shape(1)) + ")";
}

// A shape of (2, 48000) gets the hint to transpose, while (48000, 6) goes on to checked_channels.
int32_t channels_of(const py::array& array) {
  if (array.ndim() == 1) return 1;
  if (array.ndim() != 2) throw py::value_error("samples must have the shape (n,) or (n, channels)");
  const py::ssize_t channels = array.shape(1);
  // Channels first, as some libraries keep them: the transpose is what was meant.
  if (channels > 2 && array.shape(0) >= 1 && array.shape(0) <= 2)
    throw py::value_error("samples of shape " + shape_text(array) + " would be " +
                          std::to_string(channels) +
                          " channels; give them as (n, channels), e.g. pcm.T");
  // Clamped before narrowing: 4294967297 columns would otherwise wrap to 1 and pass as mono.
  return checked_channels(int32_t(std::min<py::ssize_t>(channels, INT32_MAX)));
}

// The samples as floats of full scale ±1.0, scaled as libsndfile scales a
// 32-bit file for the tool (a float, then 2^-31), so that both code alike.
py::array floats_of_int32(const py::array& given) {
  const auto ints = py::array_t<int32_t, KEEP>::ensure(given);
  std::vector<py::ssize_t> shape(ints.shape(), ints.shape() + ints.ndim());
  py::array_t<float> floats(shape);
  const int32_t* from = ints.data();
  float* to = floats.mutable_data();
  // 1073741824 becomes 0.5 and the lowest int32 exactly -1.0; the highest rounds up to 2^31 as a
  // float and so gives 1.0.
  for (py::ssize_t i = 0; i < ints.size(); ++i) to[i] = float(from[i]) / INT32_FULL_SCALE;
  return floats;
}

// NaN or infinity has no sample value: refused, with where the first one is.
void check_finite(const py::array& given) {
  const py::module_ numpy = py::module_::import("numpy");
  const py::array bad =
      numpy.attr("flatnonzero")(numpy.attr("logical_not")(numpy.attr("isfinite")(given)));
  if (bad.size() == 0) return;
  const py::object first = py::object(bad)[py::int_(0)];
  const py::ssize_t index = first.cast<py::ssize_t>();
  const py::ssize_t channels = given.ndim() == 2 ? given.shape(1) : 1;
  const std::string value = py::str(py::float_(given.attr("flat")[first]));
  // flatnonzero counts row by row, so in a stereo array index 5 is frame 2, channel 2. An array
  // with no channels has no elements and returned above, so this never divides by zero.
  std::string where = "sample frame " + std::to_string(index / channels);
  if (channels > 1) where += ", channel " + std::to_string(index % channels + 1);
  throw py::value_error("samples must be finite: " + value + " at " + where);
}

enum class SampleType { INT16, INT32, FLOAT };

// Unsigned, 8-bit and 64-bit integers are refused, while a float of any width is accepted. A plain
// list of Python floats arrives as float64 and passes.
SampleType sample_type(const py::array& given) {
  const char kind = given.dtype().kind();
  const py::ssize_t size = given.dtype().itemsize();
  if (kind == 'i' && size == 2) return SampleType::INT16;  // in either byte order
  if (kind == 'i' && size == 4) return SampleType::INT32;
  if (kind == 'f') return SampleType::FLOAT;
  throw py::type_error("samples must be int16, int32 or floating point, not " +
                       std::string(py::str(given.dtype())));
}

py::array array_of(const py::handle& samples) {
  const py::array given = py::array::ensure(samples);
  if (!given) throw py::type_error("samples must be a NumPy array or a sequence of numbers");
  return given;
}

}  // namespace

PcmLayout pcm_layout(const py::handle& samples) {
  const py::array given = array_of(samples);
  // Called only for the TypeError it throws; the result is not needed.
  sample_type(given);
  // A 0-dimensional array has no shape(0) to read; it counts as 0 frames until channels_of refuses
  // it.
  return {uint64_t(given.ndim() == 0 ? 0 : given.shape(0)), channels_of(given)};
}

PcmInput pcm_input(const py::handle& samples, int32_t channels) {
  const py::array given = array_of(samples);
  PcmInput in;
  switch (sample_type(given)) {
    case SampleType::INT16:
      in.array = py::array_t<int16_t, KEEP>::ensure(given);
      break;
    case SampleType::INT32:
      in.array = floats_of_int32(given);
      in.is_float = true;
      break;
    case SampleType::FLOAT:
      check_finite(given);
      in.array = py::array_t<float, KEEP>::ensure(given);
      in.is_float = true;
      break;
  }
  in.channels = channels_of(in.array);
  in.frames = uint64_t(in.array.ndim() == 0 ? 0 : in.array.shape(0));
  if (channels != 0 && in.channels != channels)
    throw py::value_error("samples have " + std::to_string(in.channels) +
                          " channels; this stream has " + std::to_string(channels));
  return in;
}

// The vector moves to the heap and the capsule, as the array's base, deletes it when the last view
// is gone. Eight samples in two channels give the shape (4, 2); `channels` must not be 0.
py::array pcm_output(std::vector<int16_t>&& samples, int32_t channels) {
  auto* owned = new std::vector<int16_t>(std::move(samples));
  py::capsule release(owned, [](void* p) { delete static_cast<std::vector<int16_t>*>(p); });
  const py::ssize_t frames = py::ssize_t(owned->size() / size_t(channels));
  return py::array_t<int16_t>({frames, py::ssize_t(channels)}, owned->data(), release);
}

}  // namespace quartet
