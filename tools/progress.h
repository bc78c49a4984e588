// The progress line on standard error (only on a terminal) and the summary.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace quartet {

struct Progress {
  bool shown = false;  // progress line enabled
  bool dirty = false;  // a line is on screen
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
// "35.2x real time", from audio seconds and the time taken.
std::string speed_text(double audio_seconds, double elapsed);

}  // namespace quartet
