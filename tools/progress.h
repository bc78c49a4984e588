// The progress line on standard error (only on a terminal) and the summary.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace quartet {

// One file of a run of several, as its worker reports it.
struct FileSlot {
  std::atomic<uint64_t> done{0};   // frames at 44100 Hz
  std::atomic<uint64_t> total{0};  // 0: not started, or its length unknown
  std::atomic<bool> finished{false};
};

// The one line for a run of several files: files done, audio done, speed and
// time left, drawn by whichever worker comes by when it is due.
struct BatchProgress {
  bool shown = false;
  size_t files = 0;
  std::unique_ptr<FileSlot[]> slots;
  std::atomic<size_t> files_done{0};
  std::atomic<uint64_t> finished_frames{0};  // of the files done
  std::chrono::steady_clock::time_point start;
  std::mutex lock;  // guards the rest, and the drawing
  std::chrono::steady_clock::time_point last_update;
  bool dirty = false;
};

// Shown only when standard error is a terminal and not `quiet`. While it
// runs, every message of the tool first takes the line off the screen.
void start_batch_progress(BatchProgress& batch, size_t files, bool quiet);
// A file ended (done or failed), with `frames` of audio done.
void finish_batch_file(BatchProgress& batch, size_t index, uint64_t frames);
void end_batch_progress(BatchProgress& batch);

// A message line on standard error, clear of the progress line.
void write_message(const std::string& line);

struct Progress {
  bool shown = false;         // progress line enabled
  bool dirty = false;         // a line is on screen
  uint64_t total_frames = 0;  // LENGTH_UNKNOWN when not known
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point last_update;
  FileSlot* slot = nullptr;  // in a run of several files: where the file's progress goes
};

// With a slot, the file's progress feeds the run's line instead of its own.
void start_progress(Progress& progress, bool quiet, uint64_t total_frames,
                    FileSlot* slot = nullptr);
// `done_frames` at 44100 Hz; redraws a few times a second at most.
void update_progress(Progress& progress, uint64_t done_frames);
// Clears the line.
void end_progress(Progress& progress);

double elapsed_seconds(const Progress& progress);

// One finished file, for its summary line.
struct Summary {
  const char* verb = "";  // "encoded", "decoded"
  std::string input, output;
  uint64_t samples = 0;  // per channel, at 44100 Hz
  int32_t kbps = 0;
  std::string layout;  // "mono", "joint", "stereo", ...
  double elapsed = 0;
};

// "quartet: encoded a.wav -> a.qrt: 0:01.000, 132 kbit/s, joint, 35.2x real
// time" on standard error; no speed for an empty file.
void print_summary(const Summary& summary);

}  // namespace quartet
