// The extension's Writer: a coded file written to an open file descriptor or
// a binary file object, from samples given in pieces of any length.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "codec_params.h"
#include "coded_files.h"
#include "pcm_arrays.h"
#include "py_support.h"
#include "python_file_stream.h"

namespace quartet {

namespace {

// file_ is the state of the object: it is set while the file can be written and null once closed
// or abandoned. Methods that use it take lock_. The encoder in out_ writes to file_, which is a
// stdio stream over either a copied descriptor or a Python object.
class Writer {
 public:
  Writer(const py::object& target, int32_t channels, int64_t bitrate, const std::string& stereo,
         const std::string& encoder, const py::object& length, const py::object& tags,
         int64_t sample_rate) {
    // All options are checked before the target is touched, so a bad argument raises without
    // opening a stream on it.
    const EncodeOptions options = encode_options(bitrate, stereo, encoder);
    const FileSource source{checked_channels(channels), checked_sample_rate(sample_rate),
                            checked_length(length), tag_chunk_of(tags)};
    if (py::isinstance<py::int_>(target)) {
      // A stream of our own on a copy of the descriptor: the caller keeps and closes theirs.
      const int own = dup(target.cast<int>());
      file_ = own >= 0 ? fdopen(own, "wb") : nullptr;
      if (!file_ && own >= 0) {
        // close() may change errno, and the message below needs the cause of the failed fdopen.
        const int cause = errno;
        close(own);
        errno = cause;
      }
    } else {
      if (!py::hasattr(target, "write"))
        throw py::type_error("a descriptor or a binary file object is needed, not " +
                             type_name(target));
      // Kept on the heap because the stream holds a pointer to it for as long as it is open.
      python_file_ = std::make_unique<PythonFile>();
      python_file_->file = target;
      file_ = open_python_file(*python_file_);
    }
    // Reached by a failed dup, fdopen or open_python_file alike; each leaves its cause in errno.
    if (!file_) throw CodecError(std::string("cannot create: ") + std::strerror(errno));
    std::string why;
    if (!start_file_encoder(*out_, file_, source, options, why)) {
      // The destructor does not run when the constructor throws, so the stream is closed here
      // before raising.
      release();
      fail(why);
    }
  }
  // Closes the stream without finishing the encoder, so the end of the audio is not coded.
  ~Writer() { release(); }

  void write(const py::handle& samples) {
    const PcmInput in = pcm_input(samples, out_->enc.channels);
    std::string why;
    const bool done = without_gil(lock_, [&] {
      // Tested under the lock, because another thread may close the file while this one waits.
      if (!file_) {
        why = "the file is closed";
        return false;
      }
      return in.visit([&](const auto* pcm) { return write_samples(*out_, pcm, in.frames, why); });
    });
    // Raised after without_gil has returned: fail() handles a Python exception and needs the GIL.
    if (!done) fail(why);
  }

  // Codes the end of the stream and completes the header.
  void close_file() {
    std::string why;
    const bool done = without_gil(lock_, [&] {
      // Closing twice, or closing after abandon(), does nothing and succeeds.
      if (!file_) return true;
      const bool finished = finish_file_encoder(*out_, why);
      // fclose runs even when the finish failed, so the stream is freed in any case. It also
      // writes out buffered data, so its own failure can mean lost bytes and counts as a failed
      // close.
      const bool closed = std::fclose(file_) == 0;
      file_ = nullptr;
      // Set only if the finish succeeded, so that an earlier cause is not overwritten.
      if (finished && !closed) why = std::string("write failed: ") + std::strerror(errno);
      return finished && closed;
    });
    if (!done) fail(why);
  }

  // Leaves the file unfinished, after a failure on the caller's side.
  void abandon() {
    // Afterwards file_ is null, so write() reports a closed file and close_file() does nothing.
    without_gil(lock_, [&] { release(); });
  }

  std::string stereo() const { return stereo_mode_name(out_->enc.stereo_mode); }
  // Read under the lock, as writing changes them.
  uint64_t samples() {
    return without_gil(lock_,
                       [&] { return out_->enc.source_frames + uint64_t(out_->enc.pending); });
  }
  bool closed() {
    return without_gil(lock_, [&] { return file_ == nullptr; });
  }

 private:
  // Can run more than once on one object, for example in abandon() and then in the destructor; a
  // null file_ prevents a second fclose. release_file_encoder is called each time and has to allow
  // that.
  void release() {
    release_file_encoder(*out_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }

  // What a file object raised says more than the failed write it caused.
  [[noreturn]] void fail(const std::string& why) {
    if (python_file_ && python_file_->error) {
      // Copied before the reset, which destroys the stored exception. Clearing it keeps a later
      // failure from raising the same exception again.
      const py::error_already_set error = *python_file_->error;
      python_file_->error.reset();
      throw error;
    }
    throw CodecError(why);
  }

  std::unique_ptr<FileEncoder> out_ = std::make_unique<FileEncoder>();
  // The destructor closes file_ in its body, before members are destroyed, so the last flush still
  // finds this object.
  std::unique_ptr<PythonFile> python_file_;  // outlives the stream over it
  FILE* file_ = nullptr;
  std::mutex lock_;
};

}  // namespace

void bind_writer(py::module_& m) {
  py::class_<Writer>(m, "Writer",
                     "A coded file written to an open file descriptor or a binary file object "
                     "from samples at the sample_rate stated. close() completes it; a writer "
                     "dropped without close() leaves an unfinished file.")
      .def(py::init<const py::object&, int32_t, int64_t, const std::string&, const std::string&,
                    const py::object&, const py::object&, int64_t>(),
           py::arg("file"), py::arg("channels") = 2, py::arg("bitrate") = DEFAULT_KBPS,
           py::arg("stereo") = DEFAULT_STEREO, py::arg("encoder") = DEFAULT_ENCODER,
           py::arg("length") = py::none(), py::arg("tags") = py::none(), py::kw_only(),
           py::arg("sample_rate"))
      .def("write", &Writer::write, py::arg("pcm"), "Codes samples into the file.")
      .def("close", &Writer::close_file,
           "Codes the end of the stream and completes the file's header.")
      .def("__enter__", [](py::object self) { return self; })
      .def(
          "__exit__",
          [](Writer& self, const py::object& type, const py::object&, const py::object&) {
            // The type is None when the with block ended normally. After an exception the file is
            // left unfinished, and since nothing is returned the exception goes on to the caller.
            if (type.is_none())
              self.close_file();
            else
              self.abandon();
          },
          py::arg("type"), py::arg("value"), py::arg("traceback"))
      .def_property_readonly("stereo", &Writer::stereo)
      .def_property_readonly("samples", &Writer::samples)
      .def_property_readonly("closed", &Writer::closed);
}

}  // namespace quartet
