/*
 * Keeps one self-overwriting status line on standard error, for a single file or for a whole run.
 * In a run, workers store their counts in atomic slots, and a worker that finds the line due sums
 * them and draws it under message_lock. write_message takes the same lock and erases the run's
 * line first, so the two do not mix. A run begins with start_batch_progress, gives each file's
 * slot to start_progress, reports each end through finish_batch_file and closes with
 * end_batch_progress.
 */
#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "codec_params.h"
#include "coded_file.h"
#include "messages.h"

namespace quartet {

namespace {

constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(250);
// Lines are padded to this width so that a shorter one covers what a longer one left; clearing
// blanks the same width.
constexpr int LINE_WIDTH = 60;

// "1:05", whole seconds: enough for a line that changes four times a second.
std::string clock_text(double seconds) {
  // Rounded to the nearest second, with negative times shown as 0:00: 64.6 becomes 65 and prints
  // as 1:05.
  const long long whole = seconds > 0 ? (long long)(seconds + 0.5) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

// Zero means too little time has passed to measure; update_progress tests for it before dividing
// by the speed.
double speed_of(double audio_seconds, double elapsed) {
  return elapsed > 1e-6 ? audio_seconds / elapsed : 0.0;
}

// The run whose line is on screen, if any; messages take it off first.
BatchProgress* active_batch = nullptr;
std::mutex message_lock;  // one message or line drawn at a time

// Takes the run's line off the screen; under message_lock.
void clear_batch_line() {
  if (!active_batch || !active_batch->dirty) return;
  std::fprintf(stderr, "\r%-*s\r", LINE_WIDTH, "");
  active_batch->dirty = false;
}

// "3/10 files  1:05  35.2x  0:42 left": the time left from the share done,
// each running file counted by its own share.
void draw_batch_line(BatchProgress& batch) {
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - batch.start).count();
  const size_t done_files = batch.files_done.load();
  uint64_t frames = batch.finished_frames.load();
  double share = double(done_files);
  for (size_t i = 0; i < batch.files; ++i) {
    const FileSlot& slot = batch.slots[i];
    // A finished file is already counted whole in files_done and finished_frames, so its slot must
    // not be added again.
    if (slot.finished.load()) continue;
    const uint64_t done = slot.done.load(), total = slot.total.load();
    frames += done;
    // A running file of unknown length adds to the audio time but not to the share. The min keeps
    // a file that overruns its announced length from counting as more than one.
    if (total > 0 && total != LENGTH_UNKNOWN)
      share += double(std::min(done, total)) / double(total);
  }
  const double audio_seconds = double(frames) / SAMPLE_RATE;
  // With 3 of 10 files done and one more halfway, share is 3.5 and fraction 0.35; after 70 seconds
  // the time left is 70 * 0.65 / 0.35 = 130 seconds, shown as 2:10.
  const double fraction = share / double(batch.files);
  char line[128];
  int at = std::snprintf(line, sizeof line, "%zu/%zu files  %s  %.1fx", done_files, batch.files,
                         clock_text(audio_seconds).c_str(), speed_of(audio_seconds, elapsed));
  if (fraction > 0 && fraction < 1)
    std::snprintf(line + at, sizeof line - size_t(at), "  %s left",
                  clock_text(elapsed * (1 - fraction) / fraction).c_str());
  std::fprintf(stderr, "\r%-*s", LINE_WIDTH, line);
  std::fflush(stderr);
  batch.dirty = true;
}

// Redraws when due, or `now` (a file ended); a worker that finds another
// drawing goes on with its work.
void update_batch_line(BatchProgress& batch, bool now) {
  std::unique_lock<std::mutex> hold(message_lock, std::try_to_lock);
  if (!hold.owns_lock() && !now) return;
  // A forced redraw waits for the lock, so the end of a file is drawn even if another worker was
  // busy drawing.
  if (!hold.owns_lock()) hold.lock();
  const auto time = std::chrono::steady_clock::now();
  // Checked with the lock held, so two workers cannot both find the same redraw due.
  if (!now && time - batch.last_update < REDRAW_INTERVAL) return;
  batch.last_update = time;
  draw_batch_line(batch);
}

}  // namespace

void start_batch_progress(BatchProgress& batch, size_t files, bool quiet) {
  batch.shown = !quiet && isatty(STDERR_FILENO);
  batch.files = files;
  // Allocated even when no line is shown, so that slots can be handed to start_progress either
  // way.
  batch.slots = std::make_unique<FileSlot[]>(files);
  batch.start = batch.last_update = std::chrono::steady_clock::now();
  if (!batch.shown) return;
  const std::lock_guard<std::mutex> hold(message_lock);
  active_batch = &batch;
}

void finish_batch_file(BatchProgress& batch, size_t index, uint64_t frames) {
  if (!batch.shown) return;
  batch.finished_frames += frames;
  batch.slots[index].finished = true;
  ++batch.files_done;
  update_batch_line(batch, true);
}

void end_batch_progress(BatchProgress& batch) {
  if (!batch.shown) return;
  const std::lock_guard<std::mutex> hold(message_lock);
  clear_batch_line();
  std::fflush(stderr);
  // Dropped under the lock, so that later messages do not reach into a batch that may be gone.
  active_batch = nullptr;
}

void write_message(const std::string& line) {
  const std::lock_guard<std::mutex> hold(message_lock);
  clear_batch_line();
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void start_progress(Progress& progress, bool quiet, uint64_t total_frames, FileSlot* slot) {
  progress = Progress{};
  progress.slot = slot;
  if (slot) {
    slot->total = total_frames;
    slot->done = 0;
    progress.start = progress.last_update = std::chrono::steady_clock::now();
    return;  // the run's line shows it
  }
  progress.shown = !quiet && isatty(STDERR_FILENO);
  progress.total_frames = total_frames;
  progress.start = std::chrono::steady_clock::now();
  progress.last_update = progress.start;
}

void update_progress(Progress& progress, uint64_t done_frames) {
  if (progress.slot) {
    progress.slot->done = done_frames;
    if (active_batch) update_batch_line(*active_batch, false);
    return;
  }
  if (!progress.shown) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - progress.last_update < REDRAW_INTERVAL) return;
  progress.last_update = now;
  const double elapsed = elapsed_seconds(progress);
  const double audio_seconds = double(done_frames) / SAMPLE_RATE;
  const double speed = speed_of(audio_seconds, elapsed);
  char line[128];
  if (progress.total_frames != LENGTH_UNKNOWN && progress.total_frames > 0) {
    // Clamped because the subtraction below is unsigned: a count past the total would wrap to an
    // enormous time left.
    if (done_frames > progress.total_frames) done_frames = progress.total_frames;
    const double fraction = double(done_frames) / double(progress.total_frames);
    const double left =
        speed > 0 ? (double(progress.total_frames - done_frames) / SAMPLE_RATE) / speed : 0;
    std::snprintf(line, sizeof line, "%3.0f%%  %s  %.1fx  %s left", fraction * 100.0,
                  clock_text(audio_seconds).c_str(), speed, clock_text(left).c_str());
  } else {
    std::snprintf(line, sizeof line, "%s  %.1fx", clock_text(audio_seconds).c_str(), speed);
  }
  std::fprintf(stderr, "\r%-*s", LINE_WIDTH, line);
  std::fflush(stderr);
  progress.dirty = true;
}

void end_progress(Progress& progress) {
  if (!progress.dirty) return;
  std::fprintf(stderr, "\r%-*s\r", LINE_WIDTH, "");
  std::fflush(stderr);
  progress.dirty = false;
}

double elapsed_seconds(const Progress& progress) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - progress.start).count();
}

void print_summary(const Summary& summary) {
  const double seconds = double(summary.samples) / SAMPLE_RATE;
  char speed[48] = "";
  if (summary.samples > 0)
    std::snprintf(speed, sizeof speed, ", %.1fx real time", speed_of(seconds, summary.elapsed));
  const std::string arrow = summary.output.empty() ? "" : " -> " + summary.output;
  // Sent as one string, so that summaries of files ending together do not interleave.
  write_message("quartet: " + std::string(summary.verb) + " " + summary.input + arrow + ": " +
                format_duration(seconds) + ", " + std::to_string(summary.kbps) + " kbit/s, " +
                summary.layout + speed + "\n");
}

}  // namespace quartet
