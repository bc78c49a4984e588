/*
 * Makes test signals, moves them in and out of audio files through libsndfile, measures how close
 * decoded audio is to its source, and runs the tool through the shell. Samples travel as
 * interleaved 16-bit values in Audio, so a generated signal and one read back can be compared
 * directly. The ToolTest runs share one scratch directory, made in SetUp and removed with its
 * contents in TearDown; relative names in a command resolve there.
 */
#include "cli_fixture.h"

#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

namespace quartet::test {

namespace {

// Clamping comes before rounding, so the narrowing cast stays in range: 40000.0 becomes 32767 and
// does not wrap.
int16_t clip16(double v) { return int16_t(std::lrint(std::fmax(-32768.0, std::fmin(32767.0, v)))); }

}  // namespace

Audio music_like(int64_t frames, int32_t channels, int32_t rate) {
  Audio audio{rate, channels, std::vector<int16_t>(size_t(frames * channels))};
  const double chord[3] = {261.63, 329.63, 392.0};
  const double melody[4] = {523.25, 587.33, 659.25, 783.99};
  uint32_t noise = 12345;
  const double two_pi = 2.0 * std::numbers::pi;
  for (int64_t i = 0; i < frames; ++i) {
    const double t = double(i) / rate;
    double v = 0;
    for (double f : chord) v += 2500.0 * std::sin(two_pi * f * t);
    // The note changes every quarter second and the tune repeats each second: at t = 1.3,
    // int64_t(5.2) % 4 is 1, which picks 587.33 Hz.
    const double note = melody[int64_t(t * 4) % 4];
    v += 3000.0 * std::sin(two_pi * note * t);
    const double since_beat = std::fmod(t, 0.25);
    // A fixed seed and wrapping unsigned arithmetic give the same clicks on each run, so equal
    // arguments give equal samples.
    noise = noise * 1664525u + 1013904223u;
    v += 6000.0 * std::exp(-since_beat * 80.0) * (double(int32_t(noise)) / 2147483648.0);
    for (int32_t c = 0; c < channels; ++c)
      audio.samples[size_t(i * channels + c)] =
          clip16(c == 0 ? v : 0.8 * v + 1500.0 * std::sin(two_pi * 110.0 * t));
  }
  return audio;
}

Audio sine(int64_t frames, int32_t channels, int32_t rate, double hz) {
  Audio audio{rate, channels, std::vector<int16_t>(size_t(frames * channels))};
  for (int64_t i = 0; i < frames; ++i)
    for (int32_t c = 0; c < channels; ++c)
      audio.samples[size_t(i * channels + c)] =
          clip16(10000.0 * std::sin(2.0 * std::numbers::pi * hz * double(i) / rate));
  return audio;
}

void write_audio_file(const std::string& path, const Audio& audio, int format) {
  SF_INFO info{};
  info.samplerate = audio.rate;
  info.channels = audio.channels;
  info.format = format ? format : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // A fatal failure leaves this function alone; the calling test runs on.
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  const int sub = info.format & SF_FORMAT_SUBMASK;
  if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE) {
    // Float files hold ±1.0 for full scale, as every other program writes them.
    std::vector<float> scaled(audio.samples.size());
    // Dividing by 32768 maps -32768 to exactly -1.0 and 16384 to 0.5.
    for (size_t i = 0; i < scaled.size(); ++i) scaled[i] = float(audio.samples[i]) / 32768.0f;
    EXPECT_EQ(sf_writef_float(file, scaled.data(), audio.frames()), audio.frames());
  } else {
    EXPECT_EQ(sf_writef_short(file, audio.samples.data(), audio.frames()), audio.frames());
  }
  sf_close(file);
}

Audio read_audio_file(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  Audio audio;
  // ASSERT_NE needs a void function, so a failed open is recorded here and an empty Audio
  // returned, whose frames() is 0.
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!file) return audio;
  audio.rate = info.samplerate;
  audio.channels = info.channels;
  audio.samples.resize(size_t(info.frames * info.channels));
  EXPECT_EQ(sf_readf_short(file, audio.samples.data(), info.frames), info.frames);
  sf_close(file);
  return audio;
}

// Correlates the first channels at each lag. The sum skips max_lag frames at both ends, which
// keeps i + lag inside both signals and gives each lag equally many terms. With no more than 2 *
// max_lag common frames all scores are 0 and -max_lag is returned.
int64_t best_lag(const Audio& original, const Audio& decoded, int64_t max_lag) {
  const int64_t n = std::min(original.frames(), decoded.frames());
  int64_t best = 0;
  double best_score = -1e300;
  for (int64_t lag = -max_lag; lag <= max_lag; ++lag) {
    double score = 0;
    for (int64_t i = max_lag; i + max_lag < n; ++i)
      score += double(original.samples[size_t(i * original.channels)]) *
               decoded.samples[size_t((i + lag) * decoded.channels)];
    if (score > best_score) {
      best_score = score;
      best = lag;
    }
  }
  return best;
}

// Compares sample by sample without aligning, so any delay counts as noise. The floor of 1e-9
// keeps identical signals from dividing by zero.
double snr_db(const Audio& original, const Audio& decoded) {
  double signal = 0, noise = 0;
  const size_t n = std::min(original.samples.size(), decoded.samples.size());
  for (size_t i = 0; i < n; ++i) {
    const double x = original.samples[i], e = x - decoded.samples[i];
    signal += x * x;
    noise += e * e;
  }
  return 10.0 * std::log10(signal / std::fmax(noise, 1e-9));
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Without a line break, find gives npos, npos + 1 wraps to 0, and the result is empty.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void expect_not_audio(const ToolResult& result, const std::string& input) {
  EXPECT_EQ(result.exit_code, 4);
  EXPECT_EQ(result.errors.rfind("quartet: " + input + ": not a recognised audio file", 0), 0u)
      << result.errors;
}

void ToolTest::SetUp() {
  // mkdtemp replaces the X's in this buffer, so dir_ is taken from it after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "quartet-cli-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
}

void ToolTest::TearDown() { std::filesystem::remove_all(dir_); }

#if defined(QUARTET_CLI_EMULATOR)
std::string ToolTest::tool() { return "'" QUARTET_CLI_EMULATOR "' '" QUARTET_CLI_PATH "'"; }
#else
std::string ToolTest::tool() { return "'" QUARTET_CLI_PATH "'"; }
#endif

ToolResult ToolTest::run(const std::string& args) const { return run_shell(tool() + " " + args); }

// The braces make the redirection cover the whole command, pipelines included. The error file lies
// in the scratch directory and is removed after reading, so listing() does not show it.
ToolResult ToolTest::run_shell(const std::string& command) const {
  const std::string errors = path("tool-errors.txt");
  const std::string line =
      "cd '" + dir_.string() + "' && { " + command + " ; } 2> '" + errors + "'";
  const int status = std::system(line.c_str());
  ToolResult result;
  // A shell ended by a signal has no exit code and gives -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.errors = read_file(errors);
  std::filesystem::remove(errors);
  return result;
}

std::vector<std::string> ToolTest::listing() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    names.push_back(entry.path().filename().string());
  // directory_iterator promises no order; sorting makes lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quartet::test
