// quartet.Decoder: samples from coded frames given in pieces of any size.
#include <memory>
#include <string>
#include <vector>

#include "codec_params.h"
#include "pcm_arrays.h"
#include "py_support.h"
#include "stream_decoder.h"

namespace quartet {

namespace {

// One decoding stream behind the Python class. The constructor checks the arguments and starts the
// decoder; decode, conceal and finish then each advance the same state through code(), so the
// order of calls decides the order of samples. Frames have no header of their own here, so
// channels, bitrate and stereo mode must be those the stream was coded with.
class Decoder {
 public:
  Decoder(int32_t channels, int64_t bitrate, const std::string& stereo, int32_t delay,
          const py::object& length, bool reference) {
    CodedFormat format;
    format.channels = checked_channels(channels);
    format.frame_bytes = frame_bytes_of(bitrate);
    format.stereo_mode = decoder_stereo_mode(stereo);
    if (delay < 0) throw py::value_error("the delay cannot be negative");
    format.encoder_delay = delay;
    format.source_frames = checked_length(length);
    std::string why;
    if (!start_stream_decoder(*dec_, format, reference, why)) throw CodecError(why);
    reference_ = reference;
  }
  ~Decoder() { stop_stream_decoder(*dec_); }

  py::array decode(const py::buffer& data) {
    // The view is taken while the GIL is still held, and it stays in scope until the decoding step
    // that reads it is over.
    const BufferBytes bytes = buffer_bytes(data);
    return code(
        [&](std::vector<int16_t>& out) { decode_bytes(*dec_, bytes.data, bytes.size, out); });
  }

  py::array conceal() {
    return code([&](std::vector<int16_t>& out) { decode_lost_frame(*dec_, out); });
  }

  py::array finish() {
    return code([&](std::vector<int16_t>& out) { finish_stream_decoder(*dec_, out); });
  }

  // These three are settled in the constructor, so they are read without the lock.
  int32_t channels() const { return dec_->format.channels; }
  int32_t frame_bytes() const { return dec_->format.frame_bytes; }
  bool reference() const { return reference_; }
  // What coding changes is read under the lock, as coding writes it.
  uint64_t damaged_frames() {
    return without_gil(lock_, [&] { return dec_->damaged; });
  }
  bool truncated() {
    return without_gil(lock_, [&] { return dec_->truncated; });
  }
  std::string damage() {
    return without_gil(lock_, [&] { return damage_text(*dec_); });
  }

 private:
  template <typename Step>
  py::array code(Step&& step) {
    // Each call fills a vector of its own, so only the decoder's state is shared between threads.
    std::vector<int16_t> out;
    without_gil(lock_, [&] { step(out); });
    // Building the array needs the GIL, so it happens after the locked step and not inside it.
    return pcm_output(std::move(out), dec_->format.channels);
  }

  // Made before the constructor's body runs, which already dereferences it.
  std::unique_ptr<StreamDecoder> dec_ = std::make_unique<StreamDecoder>();
  bool reference_ = false;
  // Keeps two Python threads using one Decoder from changing its state at once, since coding runs
  // without the GIL.
  std::mutex lock_;
};

}  // namespace

void bind_decoder(py::module_& m) {
  py::class_<Decoder>(m, "Decoder", "Samples from coded frames given in pieces of any size.")
      .def(py::init<int32_t, int64_t, const std::string&, int32_t, const py::object&, bool>(),
           py::arg("channels"), py::arg("bitrate"), py::arg("stereo"),
           py::arg("delay") = ENCODER_DELAY, py::arg("length") = py::none(),
           py::arg("reference") = false,
           "reference: decode bit for bit as the library's exported functions do, instead of "
           "precisely.")
      .def("decode", &Decoder::decode, py::arg("data"),
           "Takes coded bytes; returns the samples of the frames they complete, "
           "without the delay in front and nothing past the length.")
      .def("conceal", &Decoder::conceal, "Stands in for a frame that was lost.")
      .def("finish", &Decoder::finish, "Ends the stream; an unfinished frame is concealed.")
      .def_property_readonly("channels", &Decoder::channels)
      .def_property_readonly("reference", &Decoder::reference)
      .def_property_readonly("frame_bytes", &Decoder::frame_bytes)
      .def_property_readonly("damaged_frames", &Decoder::damaged_frames)
      .def_property_readonly("truncated", &Decoder::truncated)
      .def_property_readonly("damage", &Decoder::damage,
                             "What was concealed, in words; empty when nothing.");
}

}  // namespace quartet
