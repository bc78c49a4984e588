// Pipelines for the plug-in's tests: run one to its end, or collect the PCM
// that an appsink named "out" receives; files in a fresh directory per test.
#pragma once

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quartet::test {

struct PipelineResult {
  std::string error;  // empty when the pipeline reached its end
  int warnings = 0;
  std::string warning_texts;  // each warning's message and details, one a line
};

// Called with the pipeline before it starts: to set tags, to feed an appsrc.
using Prepare = std::function<void(GstElement* pipeline)>;

struct Pcm {
  std::vector<int16_t> samples;  // interleaved
  GstClockTime first_pts = GST_CLOCK_TIME_NONE;
  int channels = 0;
  size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
};

// Runs the pipeline until end of stream or error.
PipelineResult run_pipeline(const std::string& description, const Prepare& prepare = {});
// Runs it, and the seek (when seek_to is valid, up to seek_stop when that is)
// after preroll, collecting what the appsink "out" receives.
PipelineResult collect_pcm(const std::string& description, Pcm& pcm,
                           GstClockTime seek_to = GST_CLOCK_TIME_NONE,
                           GstClockTime seek_stop = GST_CLOCK_TIME_NONE,
                           const Prepare& prepare = {});
// A Prepare that queues `bytes` into the appsrc "in", `piece` at a time, and its end.
Prepare feed_appsrc(const std::string& bytes, size_t piece);
// Runs it to its end, seeks back to the start as a player that plays again
// does, and runs it again; `pcm` holds what the second run brought.
PipelineResult collect_pcm_again(const std::string& description, Pcm& pcm);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
// Runs a shell command; its exit status.
int run_command(const std::string& command);

class GstTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // A WAV of a chord with clicks: `frames` samples of `channels`, made by GStreamer.
  void make_wav(const std::string& name, int channels, int frames);
  std::string dir_;
};

}  // namespace quartet::test
