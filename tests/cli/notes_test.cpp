// What the encoder changes about its input is told in notes on standard
// error, never with -q; a file cut inside its header is warned about.
#include <sndfile.h>

#include <cmath>
#include <vector>

#include "cli_fixture.h"

namespace quartet::test {
namespace {

struct NoteCase {
  const char* file;
  int format;
  int32_t rate;
  const char* notes;  // standard error before the summary line
};

void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.file; }

class Notes : public ToolTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(Notes, TellWhatChanged) {
  const NoteCase c = GetParam();
  write_audio_file(path(c.file), music_like(5000, 2, c.rate), c.format);
  const ToolResult told = run(std::string("encode ") + c.file + " told.qrt");
  ASSERT_EQ(told.exit_code, 0) << told.errors;
  const size_t summary = told.errors.find("quartet: encoded ");
  ASSERT_NE(summary, std::string::npos) << told.errors;
  EXPECT_EQ(told.errors.substr(0, summary), c.notes);
  const ToolResult quiet = run(std::string("encode -q ") + c.file + " quiet.qrt");
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.errors, "");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Notes,
    ::testing::Values(NoteCase{"plain.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, ""},
                      NoteCase{"rate.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000,
                               "quartet: rate.wav: note: resampled from 48000 Hz to 44100 Hz\n"},
                      NoteCase{"deep.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 44100,
                               "quartet: deep.flac: note: reduced from 24-bit to 16-bit\n"},
                      NoteCase{"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100,
                               "quartet: float.wav: note: reduced from 32-bit float to 16-bit\n"},
                      NoteCase{"both.caf", SF_FORMAT_CAF | SF_FORMAT_DOUBLE, 22050,
                               "quartet: both.caf: note: resampled from 22050 Hz to 44100 Hz\n"
                               "quartet: both.caf: note: reduced from 64-bit float to 16-bit\n"},
                      NoteCase{"eight.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 44100, ""}));

// Float samples beyond full scale are cut to it; full scale itself is not.
TEST_F(ToolTest, SamplesBeyondFullScaleAreNoted) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path("loud.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  std::vector<float> frames(2 * 5000, 0.25f);
  frames[10] = 1.5f;
  frames[11] = -2.0f;
  frames[12] = 1.0f;
  frames[13] = -1.0f;
  ASSERT_EQ(sf_writef_float(file, frames.data(), 5000), 5000);
  sf_close(file);
  const ToolResult told = run("encode loud.wav told.qrt");
  EXPECT_EQ(told.exit_code, 0);
  EXPECT_NE(told.errors.find("quartet: loud.wav: note: 2 samples beyond full scale clipped\n"),
            std::string::npos)
      << told.errors;
  EXPECT_EQ(run("encode -q loud.wav quiet.qrt").errors, "");
}

// NaN samples are coded as the silence they are taken for, at the coded rate
// and through the resampler (which would smear them over their neighbours).
TEST_F(ToolTest, SamplesThatAreNotANumberBecomeSilence) {
  for (const int rate : {44100, 48000}) {
    SCOPED_TRACE(rate);
    std::vector<float> frames(2 * 5000);
    for (size_t i = 0; i < frames.size(); ++i)
      frames[i] = 0.25f * float(std::sin(0.01 * double(i)));
    for (size_t i : {2000, 2001, 2003}) frames[i] = 0.0f;
    for (const char* name : {"zero.wav", "nan.wav"}) {
      if (name[0] == 'n')
        for (size_t i : {2000, 2001, 2003}) frames[i] = std::nanf("");
      SF_INFO info{};
      info.samplerate = rate;
      info.channels = 2;
      info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
      SNDFILE* file = sf_open(path(name).c_str(), SFM_WRITE, &info);
      ASSERT_NE(file, nullptr);
      ASSERT_EQ(sf_writef_float(file, frames.data(), 5000), 5000);
      sf_close(file);
    }
    ASSERT_EQ(run("encode -q -f zero.wav zero.qrt").exit_code, 0);
    const ToolResult told = run("encode -f nan.wav nan.qrt");
    EXPECT_EQ(told.exit_code, 0);
    EXPECT_NE(told.errors.find("quartet: nan.wav: note: 3 samples not a number coded as silence\n"),
              std::string::npos)
        << told.errors;
    EXPECT_EQ(read_file(path("nan.qrt")), read_file(path("zero.qrt")));
  }
}

TEST_F(ToolTest, FileCutInsideItsHeaderIsWarnedAbout) {
  write_audio_file(path("in.wav"), music_like(5000, 2, 44100));
  write_file(path("cut.wav"),
             read_file(path("in.wav")).substr(0, 43));  // inside the data chunk's size
  const ToolResult result = run("encode -q cut.wav out.qrt");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.errors,
            "quartet: cut.wav: warning: the file ends inside its header; it holds no audio\n");
  // A whole file without samples is fine as it is.
  write_audio_file(path("empty.wav"), music_like(0, 2, 44100));
  EXPECT_EQ(run("encode -q empty.wav empty.qrt").errors, "");
}

}  // namespace
}  // namespace quartet::test
