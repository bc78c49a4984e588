// quartet.Encoder: coded frames from samples given in pieces of any length.
#include <memory>
#include <string>
#include <vector>

#include "pcm_arrays.h"
#include "py_support.h"
#include "stream_encoder.h"
#include "stream_resampler.h"

namespace quartet {

namespace {

// Samples go through the resampler when one is running, then through the encoder, and each
// completed frame is appended to a buffer that becomes the returned bytes. encode(), flush() and
// samples() take lock_, so threads sharing one object take turns.
class Encoder {
 public:
  // options_ is the first member declared, so a bad option raises ValueError before the encoder
  // and the resampler are allocated.
  Encoder(int32_t channels, int64_t bitrate, const std::string& stereo, const std::string& encoder,
          int64_t sample_rate)
      : options_(encode_options(bitrate, stereo, encoder)) {
    checked_channels(channels);
    const int32_t rate = checked_sample_rate(sample_rate);
    std::string why;
    // At SAMPLE_RATE itself no resampler is started, and encode() and flush() tell the two cases
    // apart by rs_->soxr. The length is given as unknown because samples arrive in pieces.
    if (rate != SAMPLE_RATE && !start_resampler(*rs_, rate, channels, LENGTH_UNKNOWN, why))
      throw CodecError(why);
    if (!start_stream_encoder(*enc_, channels, options_, why)) {
      // The destructor does not run for a constructor that throws, so the resampler is stopped by
      // hand.
      stop_resampler(*rs_);
      throw CodecError(why);
    }
  }
  ~Encoder() {
    stop_stream_encoder(*enc_);
    stop_resampler(*rs_);
  }

  py::bytes encode(const py::handle& samples) {
    // The Python object is read here, with the GIL held; the coding below works on the view this
    // gives.
    const PcmInput in = pcm_input(samples, enc_->channels);
    return code([&](auto& emit) {
      return in.visit([&](const auto* pcm) {
        if (!rs_->soxr) return encode_samples(*enc_, pcm, in.frames, emit);
        return resample(*rs_, pcm, in.frames, [&](const float* resampled, uint64_t frames) {
          return encode_samples(*enc_, resampled, frames, emit);
        });
      });
    });
  }

  py::bytes flush() {
    return code([&](auto& emit) {
      auto sink = [&](const float* resampled, uint64_t frames) {
        return encode_samples(*enc_, resampled, frames, emit);
      };
      // The resampler is drained first, so that the samples it still holds reach the encoder
      // before finish_stream ends the stream. If draining fails, the finish is skipped.
      return (!rs_->soxr || drain_resampler(*rs_, sink)) && finish_stream(*enc_, emit);
    });
  }

  int32_t channels() const { return enc_->channels; }
  int32_t bitrate() const { return options_.kbps; }
  int32_t frame_bytes() const { return enc_->frame_bytes; }
  std::string stereo() const { return stereo_mode_name(enc_->stereo_mode); }
  // Read under the lock, as coding writes it.
  uint64_t samples() {
    return without_gil(lock_, [&] { return enc_->source_frames + uint64_t(enc_->pending); });
  }

 private:
  // Runs `step(emit)` without the GIL and returns the frames it emitted.
  template <typename Step>
  py::bytes code(Step&& step) {
    std::vector<uint8_t> frames;
    bool finished = false;
    without_gil(lock_, [&] {
      // Read under the lock, since another thread may flush just before this call gets it. Once
      // the flag is set, encode() and flush() both code nothing and raise.
      finished = enc_->finished;
      if (finished) return;
      auto emit = [&](const uint8_t* frame) {
        // Frames are joined with nothing between them: three frames of 400 bytes make 1200 bytes.
        frames.insert(frames.end(), frame, frame + enc_->frame_bytes);
        return true;
      };
      step(emit);
    });
    if (finished) throw CodecError("the encoder was flushed; start a new one");
    // Made after without_gil has returned, because creating a Python object needs the GIL.
    return py::bytes(reinterpret_cast<const char*>(frames.data()), py::ssize_t(frames.size()));
  }

  EncodeOptions options_;
  std::unique_ptr<StreamEncoder> enc_ = std::make_unique<StreamEncoder>();
  std::unique_ptr<StreamResampler> rs_ = std::make_unique<StreamResampler>();  // for another rate
  std::mutex lock_;
};

}  // namespace

void bind_encoder(py::module_& m) {
  // sample_rate is keyword-only and has no default, so a caller must state it.
  py::class_<Encoder>(m, "Encoder",
                      "Coded frames from samples given in pieces of any length, at the "
                      "sample_rate stated (resampled to 44100 Hz when it is another).")
      .def(py::init<int32_t, int64_t, const std::string&, const std::string&, int64_t>(),
           py::arg("channels") = 2, py::arg("bitrate") = DEFAULT_KBPS,
           py::arg("stereo") = DEFAULT_STEREO, py::arg("encoder") = DEFAULT_ENCODER, py::kw_only(),
           py::arg("sample_rate"))
      .def("encode", &Encoder::encode, py::arg("pcm"),
           "Takes samples; returns the frames completed so far (a multiple of frame_bytes).")
      .def("flush", &Encoder::flush,
           "Ends the stream: returns the last frames, which bring the delayed audio out.")
      .def_property_readonly("channels", &Encoder::channels)
      .def_property_readonly("bitrate", &Encoder::bitrate)
      .def_property_readonly("frame_bytes", &Encoder::frame_bytes)
      .def_property_readonly("stereo", &Encoder::stereo,
                             "The coding actually used: 'joint' or 'separate'.")
      .def_property_readonly("samples", &Encoder::samples,
                             "Sample frames at 44100 Hz coded so far.");
}

}  // namespace quartet
