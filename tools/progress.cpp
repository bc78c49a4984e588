/*
 * Keeps a status line on standard error up to date while work runs, and prints a summary line.
 * start_progress comes first, as it resets the state and starts the clock; update_progress then
 * redraws the line in place, and end_progress blanks it so that later messages start on an empty
 * line.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

#include "codec_params.h"
#include "coded_file.h"
#include "messages.h"

namespace quartet {

namespace {

constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(250);
// Shorter text is padded to this width, which wipes what a longer line left behind.
constexpr int LINE_WIDTH = 60;

// "1:05", whole seconds: enough for a line that changes four times a second.
std::string clock_text(double seconds) {
  const long long whole = seconds > 0 ? (long long)(seconds + 0.5) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

double speed_of(double audio_seconds, double elapsed) {
  // Too short a time gives 0, which callers take as no known speed, instead of a division by
  // almost nothing.
  return elapsed > 1e-6 ? audio_seconds / elapsed : 0.0;
}

}  // namespace

void start_progress(Progress &progress, bool quiet, uint64_t total_frames) {
  progress = Progress{};
  // Carriage returns would only clutter a log, so nothing is drawn unless standard error is a
  // terminal.
  progress.shown = !quiet && isatty(STDERR_FILENO);
  progress.total_frames = total_frames;
  progress.start = std::chrono::steady_clock::now();
  // The first redraw thus waits a full interval, and a shorter job draws nothing.
  progress.last_update = progress.start;
}

void update_progress(Progress &progress, uint64_t done_frames) {
  if (!progress.shown) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - progress.last_update < REDRAW_INTERVAL) return;
  progress.last_update = now;
  const double elapsed = elapsed_seconds(progress);
  const double audio_seconds = double(done_frames) / SAMPLE_RATE;
  const double speed = speed_of(audio_seconds, elapsed);
  char line[128];
  if (progress.total_frames != LENGTH_UNKNOWN && progress.total_frames > 0) {
    // Keeps the percentage within 100 and the unsigned subtraction below from wrapping.
    if (done_frames > progress.total_frames) done_frames = progress.total_frames;
    const double fraction = double(done_frames) / double(progress.total_frames);
    // Audio still to do divided by the speed so far: 60 seconds left at 20x gives 3 seconds.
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

void end_progress(Progress &progress) {
  // Without a drawn line there is nothing to blank, so a repeated call does no harm.
  if (!progress.dirty) return;
  std::fprintf(stderr, "\r%-*s\r", LINE_WIDTH, "");
  std::fflush(stderr);
  progress.dirty = false;
}

double elapsed_seconds(const Progress &progress) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - progress.start).count();
}

void print_summary(const Summary &summary) {
  const double seconds = double(summary.samples) / SAMPLE_RATE;
  char speed[48] = "";
  if (summary.samples > 0)
    std::snprintf(speed, sizeof speed, ", %.1fx real time", speed_of(seconds, summary.elapsed));
  const std::string arrow = summary.output.empty() ? "" : " -> " + summary.output;
  std::fprintf(stderr, "quartet: %s %s%s: %s, %d kbit/s, %s%s\n", summary.verb,
               summary.input.c_str(), arrow.c_str(), format_duration(seconds).c_str(), summary.kbps,
               summary.layout.c_str(), speed);
}

}  // namespace quartet
