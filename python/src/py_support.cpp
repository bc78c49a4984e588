/*
 * Turns Python arguments into checked C++ values, and stream facts back into Python dicts.
 * Refusals from the option parsers come back as text and are raised as ValueError, so a caller
 * sees the parser's own wording. These functions create Python objects or raise Python exceptions,
 * so they belong before or after a block that has released the GIL. header_dict extends
 * format_dict, and tag_chunk_of does the reverse work for tags, from a mapping to the bytes of a
 * chunk.
 */
#include "py_support.h"

#include "codec_params.h"
#include "options.h"
#include "resampler_setup.h"
#include "tag_chunk.h"

namespace quartet {

EncodeOptions encode_options(int64_t bitrate, const std::string& stereo,
                             const std::string& encoder) {
  EncodeOptions options;
  std::string why;
  if (!parse_encode_options(bitrate, stereo, encoder, options, why)) throw py::value_error(why);
  return options;
}

int32_t frame_bytes_of(int64_t bitrate) {
  int32_t frame_bytes = 0;
  std::string why;
  if (!parse_bitrate(bitrate, frame_bytes, why)) throw py::value_error(why);
  return frame_bytes;
}

int32_t checked_sample_rate(int64_t sample_rate) {
  // The range is checked at 64 bits before the cast below: 3000000000 passes INT32_MAX and is
  // refused here instead of wrapping to a negative rate.
  if (sample_rate <= 0 || sample_rate > INT32_MAX)
    throw py::value_error("invalid sample rate " + std::to_string(sample_rate) + " Hz");
  if (const std::string refusal = source_rate_refusal(sample_rate); !refusal.empty())
    throw py::value_error(refusal);
  return int32_t(sample_rate);
}

int32_t checked_channels(int32_t channels) {
  if (channels < 1 || channels > 2)
    throw py::value_error(std::to_string(channels) + " channels are not supported (only 1 or 2)");
  return channels;
}

uint64_t checked_length(const py::object& length) {
  if (length.is_none()) return LENGTH_UNKNOWN;
  // A Python bool is an int too, so True passes and gives a length of 1.
  if (!py::isinstance<py::int_>(length))
    throw py::type_error("the length must be an integer or None");
  const unsigned long long value = PyLong_AsUnsignedLongLong(length.ptr());
  // The value -1 cast to unsigned is both the error mark and the valid number 2^64-1, so
  // PyErr_Occurred decides. A length of -5 ends here as "invalid length -5".
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    // Python's own error is cleared before str() runs, which must not be called with an exception
    // pending.
    PyErr_Clear();
    throw py::value_error("invalid length " + std::string(py::str(length)));
  }
  return value;
}

BufferBytes buffer_bytes(const py::buffer& buffer) {
  BufferBytes bytes{buffer.request()};
  // The copy is a temporary bytes object, but the new view holds a reference to it, so the data
  // lives as long as the returned struct.
  if (!PyBuffer_IsContiguous(bytes.view.view(), 'C'))
    bytes.view = py::buffer(py::memoryview(buffer).attr("tobytes")()).request();
  bytes.data = static_cast<const uint8_t*>(bytes.view.ptr);
  // The view counts items, not bytes: 1000 items of 2 bytes give 2000.
  bytes.size = size_t(bytes.view.size * bytes.view.itemsize);
  return bytes;
}

int32_t decoder_stereo_mode(const std::string& stereo) {
  const int32_t mode = coded_stereo_mode(stereo);
  // 0 is the parser's mark for an unknown name, so it can never be returned as a mode.
  if (mode == 0) throw py::value_error(invalid_coded_stereo_text(stereo));
  return mode;
}

py::dict format_dict(const CodedFormat& format) {
  py::dict facts;
  facts["channels"] = format.channels;
  facts["sample_rate"] = SAMPLE_RATE;
  facts["bitrate"] = quartet_kbps_of_frame_bytes(format.frame_bytes);
  facts["frame_bytes"] = format.frame_bytes;
  facts["stereo"] = stereo_mode_name(format.stereo_mode);
  facts["delay"] = format.encoder_delay;
  // An unknown length becomes None, so that the internal marker is not shown as a frame count.
  // Both branches need a common type, hence the explicit py::object.
  facts["length"] = format.source_frames == LENGTH_UNKNOWN ? py::object(py::none())
                                                           : py::int_(format.source_frames);
  return facts;
}

namespace {

// A value that is not UTF-8 (another encoding, a damaged byte) costs characters, not the audio.
py::str tag_value_text(const std::string& value) {
  // "replace" puts U+FFFD in place of bytes that do not decode. The call returns a new reference,
  // which reinterpret_steal takes over without raising the count.
  PyObject* text = PyUnicode_DecodeUTF8(value.data(), py::ssize_t(value.size()), "replace");
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

}  // namespace

std::string type_name(const py::handle& value) {
  return py::str(py::type::handle_of(value).attr("__name__"));
}

py::dict header_dict(const CodedReader& reader) {
  py::dict facts = format_dict(reader.format);
  facts["version"] = reader.version;
  py::dict tags;
  for (const Tag& tag : reader.tags) tags[py::str(tag.name)] = tag_value_text(tag.value);
  facts["tags"] = tags;
  facts["tags_damaged"] = reader.tags_damaged;
  return facts;
}

std::string tag_chunk_of(const py::handle& tags) {
  if (tags.is_none()) return {};
  TagList list;
  // py::dict uses a dict as it is and converts another mapping by calling dict() on it, which
  // raises if that cannot be done.
  for (const auto item : py::dict(py::reinterpret_borrow<py::object>(tags))) {
    // Text only: str() of a number or of bytes would be kept as a different value.
    if (!py::isinstance<py::str>(item.first))
      throw py::type_error("tag names must be strings, not " + type_name(item.first));
    const std::string name = item.first.cast<std::string>();
    if (!py::isinstance<py::str>(item.second))
      throw py::type_error("tag values must be strings, not " + type_name(item.second) + " (tag '" +
                           name + "')");
    const std::string text = name + "=" + item.second.cast<std::string>();
    Tag tag;
    // A name with '=' in it would pass as a shorter name.
    if (name.find('=') != std::string::npos || !parse_tag(text, tag))
      throw py::value_error(invalid_tag_text(text));
    set_tag(list, tag.name, tag.value);
  }
  size_t dropped = 0;
  std::string chunk = encode_tag_chunk(list, dropped);
  // Tags that do not fit raise an error, so none is lost silently.
  if (dropped > 0) throw py::value_error("the tags pass 1 MiB");
  return chunk;
}

}  // namespace quartet
