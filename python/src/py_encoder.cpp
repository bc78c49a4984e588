// quartet.Encoder: coded frames from samples given in pieces of any length.
#include <memory>
#include <string>
#include <vector>

#include "pcm_arrays.h"
#include "py_support.h"
#include "stream_encoder.h"

namespace quartet {

namespace {

// Holds one StreamEncoder across calls, so samples that do not fill a frame wait for the next
// call. encode and flush share code(), which serialises them on lock_ and collects the frames in
// memory. Once the stream is finished, both raise an error.
class Encoder {
 public:
  Encoder(int32_t channels, int64_t bitrate, const std::string &stereo, const std::string &encoder)
      : options_(encode_options(bitrate, stereo, encoder)) {
    std::string why;
    if (!start_stream_encoder(*enc_, checked_channels(channels), options_, why))
      throw CodecError(why);
  }
  ~Encoder() { stop_stream_encoder(*enc_); }

  py::bytes encode(const py::handle &samples) {
    // Conversion touches Python objects, so it happens before code() drops the GIL; `in` then
    // keeps the array alive while its samples are read. Passing the channel count rejects an array
    // of another width before any state changes.
    const PcmInput in = pcm_input(samples, enc_->channels);
    return code([&](auto &emit) {
      return in.visit([&](const auto *pcm) { return encode_samples(*enc_, pcm, in.frames, emit); });
    });
  }

  py::bytes flush() {
    return code([&](auto &emit) { return finish_stream(*enc_, emit); });
  }

  int32_t channels() const { return enc_->channels; }
  // This is the requested rate, whereas stereo() asks the encoder, because options_ may still hold
  // 0 for "auto".
  int32_t bitrate() const { return options_.kbps; }
  int32_t frame_bytes() const { return enc_->frame_bytes; }
  std::string stereo() const { return stereo_mode_name(enc_->stereo_mode); }
  // Read under the lock, as coding writes it.
  uint64_t samples() {
    return without_gil(lock_, [&] { return enc_->source_frames; });
  }

 private:
  // Runs `step(emit)` without the GIL and returns the frames it emitted.
  template <typename Step>
  py::bytes code(Step &&step) {
    std::vector<uint8_t> frames;
    bool finished = false;
    without_gil(lock_, [&] {
      // The flag is read under the lock, since another thread may flush while this one waits. It
      // is copied out so that the exception is thrown after the lock is released and with the GIL
      // held.
      finished = enc_->finished;
      if (finished) return;
      // The frame is copied at once, so the encoder may reuse its buffer. True tells it to go on;
      // unlike a file write, appending has no failure to return.
      auto emit = [&](const uint8_t *frame) {
        frames.insert(frames.end(), frame, frame + enc_->frame_bytes);
        return true;
      };
      step(emit);
    });
    if (finished) throw CodecError("the encoder was flushed; start a new one");
    // A call that completes no frame returns empty bytes; three frames of 400 bytes would return
    // 1200.
    return py::bytes(reinterpret_cast<const char *>(frames.data()), py::ssize_t(frames.size()));
  }

  EncodeOptions options_;
  std::unique_ptr<StreamEncoder> enc_ = std::make_unique<StreamEncoder>();
  std::mutex lock_;
};

}  // namespace

// The defaults give a stereo encoder at 132 kbit/s, with the stereo mode left to the strategy.
void bind_encoder(py::module_ &m) {
  py::class_<Encoder>(m, "Encoder", "Coded frames from samples given in pieces of any length.")
      .def(py::init<int32_t, int64_t, const std::string &, const std::string &>(),
           py::arg("channels") = 2, py::arg("bitrate") = 132, py::arg("stereo") = "auto",
           py::arg("encoder") = "perceptual")
      .def("encode", &Encoder::encode, py::arg("pcm"),
           "Takes samples; returns the frames completed so far (a multiple of frame_bytes).")
      .def("flush", &Encoder::flush,
           "Ends the stream: returns the last frames, which bring the delayed audio out.")
      .def_property_readonly("channels", &Encoder::channels)
      .def_property_readonly("bitrate", &Encoder::bitrate)
      .def_property_readonly("frame_bytes", &Encoder::frame_bytes)
      .def_property_readonly("stereo", &Encoder::stereo,
                             "The coding actually used: 'joint' or 'separate'.")
      .def_property_readonly("samples", &Encoder::samples, "Sample frames taken so far.");
}

}  // namespace quartet
