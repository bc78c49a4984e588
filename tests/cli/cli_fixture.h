// Helpers for the tool's tests: a scratch directory, WAV files made with
// libsndfile, test signals, and runs of the built tool.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quartet::test {

struct Audio {
  int32_t rate = 0;
  int32_t channels = 0;
  std::vector<int16_t> samples;  // interleaved
  int64_t frames() const { return channels ? int64_t(samples.size()) / channels : 0; }
};

struct ToolResult {
  int exit_code = -1;
  std::string errors;  // what the tool wrote on standard error
};

// A chord, a melody and percussive clicks: tonal and broadband at once.
Audio music_like(int64_t frames, int32_t channels, int32_t rate);
Audio sine(int64_t frames, int32_t channels, int32_t rate, double hz);

// `format` is a libsndfile format; 16-bit WAV by default. Float formats get
// the samples scaled to ±1.0.
void write_audio_file(const std::string& path, const Audio& audio, int format = 0);
Audio read_audio_file(const std::string& path);

// The lag (decoded minus original, in samples) where the first channels match best.
int64_t best_lag(const Audio& original, const Audio& decoded, int64_t max_lag);
double snr_db(const Audio& original, const Audio& decoded);

std::string read_file(const std::string& path);
// The text up to and with its first line break.
std::string first_line(const std::string& text);
void write_file(const std::string& path, const std::string& bytes);

// A refusal as not a recognised audio file, naming `input` ("standard input"
// for a pipe): exit code 4 and the one line (any note on a pipe after it).
void expect_not_audio(const ToolResult& result, const std::string& input);

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Runs `quartet ARGS` in the scratch directory through the shell (ARGS may
  // hold redirections).
  ToolResult run(const std::string& args) const;
  // Runs a shell command there; the exit code is that of its last command.
  ToolResult run_shell(const std::string& command) const;
  // The tool's path, quoted for the shell.
  static std::string tool();
  // Files in the scratch directory, hidden ones included.
  std::vector<std::string> listing() const;

  std::filesystem::path dir_;
};

}  // namespace quartet::test
