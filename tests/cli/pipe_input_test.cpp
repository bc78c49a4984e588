// What reaches libsndfile through a pipe: only a stream that starts with the
// header of a container it knows. Anything else (bare MPEG frames among it,
// which libsndfile misreads on a pipe) is refused before it looks.
#include <sndfile.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "input/audio_header.h"

namespace quartet::test {
namespace {

template <size_t N>
std::string bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// A damaged RF64-like header whose first bytes pass for an MPEG frame sync.
const std::string DAMAGED_RF64 = bytes(
    "\xff\xff\x46\x52\x34\xff\xff\x36\x57\x41\x56\x45\x64\x73\x36\x34\x00\x00\x00\x00\x00\x41\x42"
    "\x43"
    "\x45\x45\x47\x00\x88\x58\x01\x00\x02\x00\x10\x00\x16\x00\x10\x00\x04\x00\x00\x00\x01\x00\x00"
    "\x00"
    "\x00\x01\x10\x00\x80\x08\x00\xaa\x00\x38\x9b\x71\x64\x61\x74\x61\xff\xff\x00\x10\x00\x16\x00"
    "\x10"
    "\x00\x04\x40\x00\x00\x00\x01\x00\xfe\xff\xff\xff\xef\xff\x7f\xf7\x00\xaa\x00\x38\x9b\x71\x64"
    "\x61"
    "\x74\x61\xff\xff\xff\xff\x00\x00\x7a\x04\xee\x00\x08\x57\x7d\x79\x75\x70\x3f\xff\x3f\xd4\x3f"
    "\x59"
    "\x3f\x8e\x3e\x75\x3d\x0e\x3c\x5d\x3a\xed\x8d\xe9\x6a\x3f\x2f\x3f\x51\x3e\x25\x3d\xad\x3b\xe9"
    "\x39"
    "\xdd\x37");

struct StreamCase {
  const char* name;
  std::string stream;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class RefusedStream : public ToolTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(RefusedStream, IsNotARecognisedAudioFile) {
  write_file(path("in.bin"), GetParam().stream);
  const ToolResult result = run_shell("cat in.bin | " + tool() + " encode - out.qrt");
  EXPECT_EQ(result.exit_code, 4);
  EXPECT_EQ(result.errors,
            "quartet: standard input: not a recognised audio file, or a format that cannot be read "
            "through a pipe (name the file instead)\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"in.bin"});
}

const std::string MPEG_FRAMES = bytes("\xff\xfb\x90\x64") + std::string(413, '\0') +
                                bytes("\xff\xfb\x90\x64") + std::string(413, '\0');

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedStream,
    ::testing::Values(
        StreamCase{"DamagedRf64", DAMAGED_RF64}, StreamCase{"MpegFrames", MPEG_FRAMES},
        StreamCase{"MpegFramesAfterATag", bytes("ID3\x03\0\0\0\0\0\0") + MPEG_FRAMES},
        StreamCase{"RiffWithoutWave", bytes("RIFF\x24\0\0\0AVI LIST") + std::string(64, '\0')},
        StreamCase{"FormWithoutAiff", bytes("FORM\0\0\0\x40ILBMBMHD") + std::string(64, '\0')},
        StreamCase{"ShorterThanAHeader", bytes("RIFF\x24\0\0\0WAV")}, StreamCase{"Empty", ""},
        StreamCase{"Text", "not audio at all\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Packed samples (ADPCM, G.72x, GSM) whose header claims more than arrives:
// through a pipe they end where the stream ends, as in a named file, rather
// than with made-up silence up to the claimed length.
TEST_F(ToolTest, PackedSamplesEndWithThePipe) {
  for (const auto& [name, format] : {std::pair{"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM},
                                     std::pair{"ms.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM},
                                     std::pair{"gsm.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610},
                                     std::pair{"g721.au", SF_FORMAT_AU | SF_FORMAT_G721_32},
                                     std::pair{"ima.aifc", SF_FORMAT_AIFF | SF_FORMAT_IMA_ADPCM}}) {
    SCOPED_TRACE(name);
    write_audio_file(path(name), music_like(44100, 1, 44100), format);
    const std::string whole = read_file(path(name));
    write_file(path(name), whole.substr(0, whole.size() / 4));
    const ToolResult named =
        run_shell("timeout 20 " + tool() + " encode -q -f " + name + " named.qrt");
    const ToolResult piped = run_shell(std::string("cat ") + name + " | timeout 20 " + tool() +
                                       " encode -q -f - piped.qrt");
    EXPECT_EQ(piped.exit_code, named.exit_code) << piped.errors;
    EXPECT_TRUE(read_file(path("piped.qrt")) == read_file(path("named.qrt")));
  }
}

// A short mono file in `major`, in the first subformat libsndfile writes
// there; false when it writes none.
bool write_in(const std::string& path, int major) {
  const Audio audio = sine(4000, 1, 8000, 440.0);
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO sub{};
    sub.format = i;
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &sub, sizeof sub);
    SF_INFO info{};
    info.samplerate = audio.rate;
    info.channels = audio.channels;
    info.format = major | sub.format;
    if (!sf_format_check(&info)) continue;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) continue;
    const bool written =
        sf_writef_short(file, audio.samples.data(), audio.frames()) == audio.frames();
    sf_close(file);
    if (written) return true;
  }
  return false;
}

// Every container libsndfile writes starts with a header the check knows;
// those told by no header (bare MPEG frames, headerless samples) and those
// told by the file's length or resource fork (HTK, SD2) do not. Only a few
// are handed to libsndfile on the pipe itself.
TEST_F(ToolTest, EveryHeaderLibsndfileWritesIsKnown) {
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  int written = 0;
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO major{};
    major.format = i;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &major, sizeof major);
    SCOPED_TRACE(major.name);
    const std::string name = path(std::string("out.") + major.extension);
    if (major.format == SF_FORMAT_RAW || !write_in(name, major.format)) continue;
    ++written;
    const std::string head = read_file(name).substr(0, AUDIO_HEADER_BYTES);
    const bool known =
        is_audio_container(reinterpret_cast<const uint8_t*>(head.data()), head.size());
    const bool headerless = major.format == SF_FORMAT_MPEG || major.format == SF_FORMAT_HTK ||
                            major.format == SF_FORMAT_SD2;
    EXPECT_EQ(known, !headerless);
    // The others reach libsndfile through a temporary file.
    const int streamed[] = {SF_FORMAT_WAV,  SF_FORMAT_WAVEX, SF_FORMAT_RF64, SF_FORMAT_W64,
                            SF_FORMAT_AIFF, SF_FORMAT_OGG,   SF_FORMAT_AU};
    const bool streams =
        std::find(std::begin(streamed), std::end(streamed), major.format) != std::end(streamed);
    EXPECT_EQ(streams_through_pipe(reinterpret_cast<const uint8_t*>(head.data()), head.size()),
              streams);
  }
  EXPECT_GT(written, 20);  // the check saw most of what libsndfile writes
}

}  // namespace
}  // namespace quartet::test
