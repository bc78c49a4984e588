// The progress line on standard error (only on a terminal) and the summary.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quartet {

struct Progress {
  bool shown = false;         // progress line enabled
  bool dirty = false;         // a line is on screen
  uint64_t total_frames = 0;  // LENGTH_UNKNOWN when not known
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point last_update;
};

void start_progress(Progress &progress, bool quiet, uint64_t total_frames);
// `done_frames` at 44100 Hz; redraws a few times a second at most.
void update_progress(Progress &progress, uint64_t done_frames);
// Clears the line.
void end_progress(Progress &progress);

double elapsed_seconds(const Progress &progress);

// One finished file, for its summary line.
struct Summary {
  const char *verb = "";  // "encoded", "decoded"
  std::string input, output;
  uint64_t samples = 0;  // per channel, at 44100 Hz
  int32_t kbps = 0;
  std::string layout;  // "mono", "joint", "stereo", ...
  double elapsed = 0;
};

// "quartet: encoded a.wav -> a.qrt: 0:01.000, 132 kbit/s, joint, 35.2x real
// time" on standard error; no speed for an empty file.
void print_summary(const Summary &summary);

}  // namespace quartet
