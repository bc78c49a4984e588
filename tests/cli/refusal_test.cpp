// Every refusal is one line naming the file and the cause, with its own exit
// code, and leaves no output behind.
#include <sndfile.h>

#include <map>

#include "cli_fixture.h"

namespace quartet::test {
namespace {

// Runs the tool on commands it has to refuse and compares exit code, standard error and the
// scratch directory with what is expected. SetUp builds good, unsupported, damaged and linked
// inputs before each case; coded.qrt is made from in.wav and then hard-linked, so those steps keep
// their order. A snapshot taken after SetUp must equal the one taken after the run. Two further
// tests cover commands that succeed and calls that lack arguments.
struct RefusalCase {
  // Also the test's name, so it has to be unique and without spaces or dashes.
  const char* name;
  const char* args;
  int exit_code;
  const char* message;  // the whole line on standard error
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class Refusal : public ToolTest, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    write_audio_file(path("in.wav"), music_like(5000, 2, 44100));
    write_audio_file(path("in48.wav"), music_like(5000, 2, 48000));
    write_audio_file(path("three.wav"), music_like(5000, 3, 44100));
    write_file(path("notes.txt"), "not audio at all\n");
    write_file(path("exists.qrt"), "keep me");
    // A WAV header with an unknown format code, and a FLAC stream damaged inside.
    write_file(path("corrupt.wav"),
               std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\xff\xff\x02\0"
                           "\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\0\x10\0\0",
                           44));
    write_audio_file(path("clip.flac"), music_like(88200, 2, 44100),
                     SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    std::string flac = read_file(path("clip.flac"));
    // Changes every seventh byte of 4000 from the middle on and leaves the header whole: the file
    // opens, and the failure comes while its samples are read, with exit code 1 and not 4. The
    // file must be at least 8000 bytes long for the range to fit.
    for (size_t i = flac.size() / 2; i < flac.size() / 2 + 4000; i += 7)
      flac[i] = static_cast<char>(flac[i] ^ 0x5A);
    write_file(path("damaged.flac"), flac);
    std::string low = read_file(path("in.wav"));
    // Bytes 24 to 31 hold the sample rate and the byte rate, both little-endian. The length 8 is
    // given because the literal contains zero bytes.
    low.replace(24, 8, std::string("\x01\0\0\0\x04\0\0\0", 8));  // 1 Hz, 4 bytes per second
    write_file(path("low.wav"), low);
    // AIFF rates that are not a number, or infinite (libsndfile reads both as 67108864 Hz).
    write_audio_file(path("rate.aiff"), music_like(5000, 1, 44100),
                     SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    std::string aiff = read_file(path("rate.aiff"));
    // The rate follows the chunk's id (4 bytes), size (4), channels (2), frames (4) and sample
    // size (2): 16 bytes from the start of COMM.
    const size_t rate = aiff.find("COMM") + 16;
    write_file(path("nan.aiff"), aiff.replace(rate, 3, "\x7F\xFF\xC0"));
    write_file(path("inf.aiff"), aiff.replace(rate, 3, "\x7F\xFF\x80"));
    ASSERT_EQ(run("encode -q in.wav coded.qrt").exit_code, 0);
    std::filesystem::create_symlink("in.wav", path("alias.wav"));
    // A second name for the same file with no link to follow: comparing paths cannot show that it
    // is the input. It ends in .wav so that the decoder accepts it as an output.
    std::filesystem::create_hard_link(path("coded.qrt"), path("hard.wav"));
  }
  // Every file and its contents.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : listing()) files[name] = read_file(path(name));
    return files;
  }
};

TEST_P(Refusal, ExitsWithItsCodeAndOneLine) {
  const RefusalCase c = GetParam();
  const auto before = snapshot();
  const ToolResult result = run(c.args);
  EXPECT_EQ(result.exit_code, c.exit_code);
  // The cases run without -q, so a progress or summary line before the refusal would show here
  // too.
  EXPECT_EQ(result.errors, std::string(c.message) + "\n");
  EXPECT_EQ(snapshot(), before);  // nothing written, no temporary file
}

// A macro, because adjacent literals join at compile time; RefusalCase keeps bare pointers, which
// a std::string built on the spot would leave dangling.
#define VALID_RATES \
  "valid rates in kbit/s: 33, 47, 66, 94, 105, 132, 146, 176, 188, 210, 264, 292, 352"

// Exit codes: 1 a read error, 2 a bad argument or output choice, 3 no such input, 4 an
// unrecognised input, 5 audio that is not supported, 6 an existing output, 7 an output that cannot
// be created. The nearest rate goes by distance: 320 is 28 above 292 and 32 below 352, so 292 is
// named. The SameFile cases use -f, as otherwise the existing output could be refused first with
// code 6.
const RefusalCase REFUSALS[] = {
    {"MissingInput", "encode missing.wav out.qrt", 3, "quartet: missing.wav: no such file"},
    {"MissingCodedInput", "decode missing.qrt out.wav", 3, "quartet: missing.qrt: no such file"},
    {"NotAudio", "encode notes.txt out.qrt", 4, "quartet: notes.txt: not a recognised audio file"},
    {"CorruptHeader", "encode corrupt.wav out.qrt", 4,
     "quartet: corrupt.wav: not a recognised audio file"},
    {"DamagedAudioStream", "encode damaged.flac out.qrt", 1, "quartet: damaged.flac: read error"},
    {"TooManyChannels", "encode three.wav out.qrt", 5,
     "quartet: three.wav: 3 channels are not supported (only 1 or 2; --downmix mixes more to "
     "stereo)"},
    {"RateTooLow", "encode low.wav out.qrt", 5,
     "quartet: low.wav: sample rate 1 Hz is too low (at least 1000 Hz)"},
    {"RateNotANumber", "encode nan.aiff out.qrt", 5,
     "quartet: nan.aiff: sample rate 67108864 Hz is too high (at most 4000000 Hz)"},
    {"RateInfinite", "encode inf.aiff out.qrt", 5,
     "quartet: inf.aiff: sample rate 67108864 Hz is too high (at most 4000000 Hz)"},
    {"RateWithoutResampling", "encode --no-resample in48.wav out.qrt", 5,
     "quartet: in48.wav: sample rate 48000 Hz is not supported with --no-resample (only 44100 Hz)"},
    {"InvalidBitRate", "encode -b 128 in.wav out.qrt", 2,
     "quartet: invalid bit rate '128' (the nearest valid rate is 132); " VALID_RATES},
    {"BitRateBetweenTwo", "encode -b 320 in.wav out.qrt", 2,
     "quartet: invalid bit rate '320' (the nearest valid rate is 292); " VALID_RATES},
    {"BitRateBelowAll", "encode -b 0 in.wav out.qrt", 2,
     "quartet: invalid bit rate '0' (the nearest valid rate is 33); " VALID_RATES},
    {"BitRateAboveAll", "encode -b 1411 in.wav out.qrt", 2,
     "quartet: invalid bit rate '1411' (the nearest valid rate is 352); " VALID_RATES},
    {"BitRateNotANumber", "encode -b fast in.wav out.qrt", 2,
     "quartet: invalid bit rate 'fast'; " VALID_RATES},
    {"InvalidStereoMode", "encode --stereo wide in.wav out.qrt", 2,
     "quartet: invalid stereo mode 'wide'; choose auto, joint or separate"},
    {"NotAQuartetFile", "decode in.wav out.wav", 4, "quartet: in.wav: not a quartet file"},
    {"InfoOnAudio", "info in.wav", 4, "quartet: in.wav: not a quartet file"},
    {"EncodeOutputExists", "encode in.wav exists.qrt", 6,
     "quartet: exists.qrt: already exists (use --force to overwrite)"},
    {"UnknownOutputType", "decode coded.qrt out.mp3", 2,
     "quartet: out.mp3: unknown output type (name it .wav, .flac or .aiff)"},
    {"DecodeOverExisting", "decode coded.qrt in.wav", 6,
     "quartet: in.wav: already exists (use --force to overwrite)"},
    {"SameFileForced", "encode -f in.wav -o in.wav", 2,
     "quartet: in.wav: is also the input; choose another output"},
    {"SameFileByOtherPath", "encode -f ./in.wav -o in.wav", 2,
     "quartet: in.wav: is also the input; choose another output"},
    {"SameFileThroughSymlink", "encode -f in.wav -o alias.wav", 2,
     "quartet: alias.wav: is also the input; choose another output"},
    {"SameFileThroughHardLink", "decode -f coded.qrt hard.wav", 2,
     "quartet: hard.wav: is also the input; choose another output"},
    {"SameFileAsStandardInput", "encode -f - -o in.wav < in.wav", 2,
     "quartet: in.wav: is also the input; choose another output"},
    {"OutputDirectoryMissing", "encode in.wav nowhere/out.qrt", 7,
     "quartet: nowhere/out.qrt: cannot create: No such file or directory"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Refusal, ::testing::ValuesIn(REFUSALS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolTest, ForceOverwritesAndSuccessPrintsOneSummaryLine) {
  write_audio_file(path("in.wav"), music_like(44100, 2, 44100));
  write_file(path("out.qrt"), "old");
  const ToolResult encoded = run("encode -f in.wav out.qrt");
  ASSERT_EQ(encoded.exit_code, 0);
  // 44100 frames at 44100 Hz make the 0:01.000. The last field, the speed, varies from run to run,
  // so it is taken from the output itself; only its ending is checked, on its own.
  EXPECT_EQ(encoded.errors, "quartet: encoded in.wav -> out.qrt: 0:01.000, 132 kbit/s, joint, " +
                                encoded.errors.substr(encoded.errors.rfind(", ") + 2));
  EXPECT_NE(encoded.errors.find("x real time\n"), std::string::npos) << encoded.errors;
  EXPECT_EQ(read_file(path("out.qrt")).substr(0, 4), "RIFF");
  EXPECT_EQ(run("decode -q out.qrt out.wav").errors,
            "");  // quiet, and not on a terminal: no progress
  EXPECT_EQ(listing(), (std::vector<std::string>{"in.wav", "out.qrt", "out.wav"}));
}

TEST_F(ToolTest, HelpAndVersionSucceed) {
  const ToolResult version = run("--version > version.txt");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(read_file(path("version.txt")).rfind("quartet ", 0), 0u);
  EXPECT_EQ(run("encode --help > help.txt").exit_code, 0);
  EXPECT_NE(read_file(path("help.txt")).find("--bitrate"), std::string::npos);
  // Without a command, or without an input for it, the call is a usage error, while help and
  // version go to standard output and succeed.
  EXPECT_EQ(run("").exit_code, 2);
  EXPECT_EQ(run("encode").exit_code, 2);
}

}  // namespace
}  // namespace quartet::test
