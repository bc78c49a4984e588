// Whole coded files as bytes: encode, decode, describe; and the header of an open file.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "audio_tags.h"
#include "coded_files.h"
#include "memory_files.h"
#include "pcm_arrays.h"
#include "py_support.h"

namespace quartet {

namespace {

// Runs start, write and finish in that order on a file the caller opened and still has to close,
// whatever the result.
bool encode_to(FILE* file, const PcmInput& in, const FileSource& source,
               const EncodeOptions& options, std::string& why) {
  FileEncoder out;
  const bool written =
      start_file_encoder(out, file, source, options, why) &&
      in.visit([&](const auto* pcm) { return write_samples(out, pcm, in.frames, why); });
  // A failed start or write ends here: the encoder is released and the finish is not tried, so
  // `why` keeps the first cause.
  if (!written) {
    release_file_encoder(out);
    return false;
  }
  return finish_file_encoder(out, why);
}

py::bytes encode(const py::handle& samples, int64_t sample_rate, int64_t bitrate,
                 const std::string& stereo, const std::string& encoder, const py::handle& tags) {
  const EncodeOptions options = encode_options(bitrate, stereo, encoder);
  // Encoder passes its own channel count here; with 0 the count is taken from the array, through
  // in.channels below.
  const PcmInput in = pcm_input(samples, 0);
  // The whole array is at hand, so its exact frame count goes in as the source length. The tags
  // are turned into plain bytes now, while the GIL is held.
  const FileSource source{in.channels, checked_sample_rate(sample_rate), in.frames,
                          tag_chunk_of(tags)};
  std::vector<char> coded;
  std::string why;
  bool done;
  {
    // Everything that touches Python objects is done above; this block works on C++ data alone.
    py::gil_scoped_release release;
    FILE* file = open_memory_file();
    // The coded bytes are read back before fclose, while the memory file still exists.
    done = file && encode_to(file, in, source, options, why) && read_back(file, coded);
    if (file) std::fclose(file);
  }
  // Opening the memory file and reading it back do not receive `why`, so an empty text points to
  // one of them.
  if (!done) throw CodecError(why.empty() ? "cannot keep the coded file in memory" : why);
  return py::bytes(coded.data(), py::ssize_t(coded.size()));
}

// Calls `read(file, size, why)` on a stream over the `size` bytes of `data`, without the GIL.
template <typename Read>
void read_bytes(const py::buffer& data, Read&& read) {
  // Declared outside the inner block, so the buffer stays exported while `read` runs and is given
  // back after the GIL is held again, as releasing a buffer requires.
  const BufferBytes bytes = buffer_bytes(data);
  std::string why;
  bool done;
  {
    py::gil_scoped_release release;
    FILE* file = open_bytes(bytes.data, bytes.size);
    done = file && read(file, bytes.size, why);
    if (file) std::fclose(file);
  }
  // open_bytes has no way to report a cause, so its failure arrives here with an empty text.
  if (!done) throw CodecError(why.empty() ? "out of memory" : why);
}

void add_layout(py::dict& out, const CodedFileFacts& facts) {
  out["frames"] = facts.whole_frames;
  out["truncated_last"] = facts.truncated_last;
  out["data_offset"] = facts.data_offset;
}

// Goes through the data twice, once to decode and once to describe. A failure in either pass
// raises, so samples are never returned without their facts.
py::tuple decode(const py::buffer& data, bool reference) {
  CodedReader reader;
  StreamDecoder dec;
  ChecksumReport checksums;
  std::vector<int16_t> pcm;
  CodedFileFacts layout;
  read_bytes(data, [&](FILE* file, size_t size, std::string& why) {
    return decode_coded_file(file, size, reference, reader, dec, checksums, pcm, why);
  });
  // The frames counted as describe() counts them, so that both tell the same.
  read_bytes(data, [&](FILE* file, size_t, std::string& why) {
    return describe_coded_file(file, layout, why);
  });
  py::dict facts = header_dict(reader);
  add_layout(facts, layout);
  facts["damaged_frames"] = dec.damaged;
  facts["truncated"] = dec.truncated;
  facts["checksums"] = checksums_name(checksums.state);
  facts["checksum_failures"] = checksums.mismatched_groups.size();
  std::string damage = damage_text(dec);
  const std::string mismatch = checksum_damage_text(checksums, reader.frames_read);
  // Joins the two reports with "; " when both have text, as in "2 damaged frames concealed; "
  // followed by the checksum text. One report alone stands without a separator, and with neither
  // the entry is an empty string.
  if (!mismatch.empty()) damage += (damage.empty() ? "" : "; ") + mismatch;
  facts["damage"] = damage;
  return py::make_tuple(pcm_output(std::move(pcm), dec.format.channels), facts);
}

py::dict describe(const py::buffer& data) {
  CodedFileFacts facts;
  read_bytes(data, [&](FILE* file, size_t, std::string& why) {
    return describe_coded_file(file, facts, why);
  });
  // The header entries come first and the layout is added to the same dict, as in decode(), so the
  // shared keys have the same meaning in both.
  py::dict out = header_dict(facts.reader);
  add_layout(out, facts);
  out["checksums"] = checksums_name(facts.checksums);
  return out;
}

// Reads only up to the first frame: what a caller needs of a file of any size
// to see how it was made.
py::dict header(int fd) {
  CodedReader reader;
  std::string why;
  bool done;
  {
    py::gil_scoped_release release;
    // A duplicated descriptor shares its file position with the original, so reading here also
    // moves the position of fd, and stdio's buffering may take it beyond the bytes parsed.
    const int own = dup(fd);  // the caller keeps and closes theirs
    FILE* file = own >= 0 ? fdopen(own, "rb") : nullptr;
    if (!file) {
      // The text is taken before close(), which may change errno. When fdopen failed, no stream
      // owns the copy, so it is closed by hand; otherwise fclose closes it.
      why = std::strerror(errno);
      if (own >= 0) close(own);
    }
    done = file && open_coded_file(reader, file, why);
    if (file) std::fclose(file);
  }
  if (!done) throw CodecError(why);
  return header_dict(reader);
}

// The tags of an audio file as the tool reads them: libsndfile's fields and
// every comment of a FLAC file; text that is not UTF-8 read as Latin-1.
py::dict read_tags(const std::string& path) {
  TagList tags;
  std::vector<std::string> read_as_latin1;
  std::string why;
  bool done;
  {
    py::gil_scoped_release release;
    done = read_file_tags(path, tags, read_as_latin1, why);
  }
  // The GIL is held again here, and the path is put in front so that the message names the file.
  if (!done) throw CodecError(path + ": " + why);
  py::dict out;
  // Assigning to a dict keeps one value per name: if two tags share a name, the later one replaces
  // the earlier.
  for (const Tag& tag : tags) out[py::str(tag.name)] = py::str(tag.value);
  return out;
}

}  // namespace

void bind_functions(py::module_& m) {
  // No argument has a default here, so a caller has to pass all six.
  m.def("encode", &encode, py::arg("pcm"), py::arg("sample_rate"), py::arg("bitrate"),
        py::arg("stereo"), py::arg("encoder"), py::arg("tags"),
        "A whole coded file from an array of samples.");
  m.def("decode", &decode, py::arg("data"), py::arg("reference"),
        "Samples and the stream's facts from a whole coded file.");
  m.def(
      "sample_layout",
      [](const py::handle& samples) {
        const PcmLayout layout = pcm_layout(samples);
        return py::make_tuple(layout.frames, layout.channels);
      },
      py::arg("pcm"), "The sample frames and channels of an array, checked as coding checks them.");
  m.def("describe", &describe, py::arg("data"), "The facts of a coded file, without decoding it.");
  m.def("header", &header, py::arg("fd"),
        "The format, version and tags of the coded file open at fd, read from its position "
        "up to the first frame.");
  m.def("read_tags", &read_tags, py::arg("path"),
        "The tags of an audio file, as the tool keeps them when it encodes the file.");
}

}  // namespace quartet
