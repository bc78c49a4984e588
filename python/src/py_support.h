// What the bindings share: the module's exception, option checks, the
// description of a stream as a dict, and coding without the GIL.
#pragma once

#include <pybind11/pybind11.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include "coded_file.h"
#include "options.h"

namespace quartet {

namespace py = pybind11;

// Raised as quartet.Error: a stream that cannot be read or written.
struct CodecError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Raises ValueError with the tool's text for an unknown rate, mode or encoder.
EncodeOptions encode_options(int64_t bitrate, const std::string& stereo,
                             const std::string& encoder);

// ValueError with the tool's text for a rate the codec does not have.
int32_t frame_bytes_of(int64_t bitrate);

// ValueError for a rate of no meaning or under the tool's floor; any other is
// resampled.
int32_t checked_sample_rate(int64_t sample_rate);

// The name of the value's type, for messages: "int", "bytes".
std::string type_name(const py::handle& value);

// ValueError unless 1 or 2.
int32_t checked_channels(int32_t channels);

// A source length from None (LENGTH_UNKNOWN) or a whole number; TypeError or
// ValueError for anything else.
uint64_t checked_length(const py::object& length);

// The bytes of a buffer in their order, exported for as long as this lives; a
// strided buffer (a slice with a step, a reversed array) is copied first.
struct BufferBytes {
  py::buffer_info view;
  const uint8_t* data = nullptr;
  size_t size = 0;
};
BufferBytes buffer_bytes(const py::buffer& buffer);

// MODE_JOINT or MODE_SEPARATE; ValueError for another name.
int32_t decoder_stereo_mode(const std::string& stereo);

py::dict format_dict(const CodedFormat& format);
// The format, version and tags of a file's header.
py::dict header_dict(const CodedReader& reader);

// The body of a tags chunk from a mapping of names to values (None: no tags);
// TypeError for a name or value that is not a string, ValueError with the
// tool's text for a name it would refuse.
std::string tag_chunk_of(const py::handle& tags);

// Runs `code` without the GIL and, once the GIL is out of the way, under the
// object's lock, so that threads code separate streams at once.
template <typename Code>
auto without_gil(std::mutex& lock, Code&& code) {
  py::gil_scoped_release release;
  std::lock_guard<std::mutex> hold(lock);
  return code();
}

void bind_functions(py::module_& m);
void bind_encoder(py::module_& m);
void bind_writer(py::module_& m);
void bind_decoder(py::module_& m);

}  // namespace quartet
