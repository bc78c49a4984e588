/*
 * Gathers what went wrong while a stream was read and turns it into one line of text.
 * log_concealed and log_checksums both feed log_run, which counts each event but stores only a few
 * runs of frames. is_damaged, missing_frames and damage_text then read the finished log, so they
 * belong after the last frame and the checksum check.
 */
#include "damage_log.h"

#include <algorithm>

#include "codec_params.h"
#include "messages.h"

namespace quartet {

namespace {

std::string range_text(const FrameRange& range) {
  return range.first == range.last ? std::to_string(range.first)
                                   : std::to_string(range.first) + "-" + std::to_string(range.last);
}

// Needs at least one stored run, since ranges[0] is read unconditionally; damage_text calls it
// only when the count is above 0.
std::string where_text(const FrameRanges& runs, int32_t encoder_delay) {
  const bool one_frame = runs.range_count == 1 && runs.ranges[0].first == runs.ranges[0].last;
  std::string text = one_frame ? "frame " : "frames ";
  for (int i = 0; i < runs.range_count; ++i) text += (i ? ", " : "") + range_text(runs.ranges[i]);
  if (runs.more_ranges) text += ", ...";
  const uint64_t first_sample = runs.ranges[0].first * FRAME_SAMPLES;
  // A frame inside the encoder delay would make the unsigned subtraction wrap, so its time is
  // given as 0.
  const uint64_t at =
      first_sample > uint64_t(encoder_delay) ? first_sample - uint64_t(encoder_delay) : 0;
  return text + "; " + (runs.count == 1 ? "at " : "the first at ") +
         format_duration(double(at) / SAMPLE_RATE);
}

// Joins a run to the last one stored when it follows directly: frames 10, 11 and 30 become 10-11
// and 30. Runs must come in ascending order to join. Once the table is full, a run that cannot
// join is counted but not placed.
void log_run(FrameRanges& runs, uint64_t first, uint64_t last) {
  ++runs.count;
  if (runs.range_count > 0 && runs.ranges[runs.range_count - 1].last + 1 == first) {
    runs.ranges[runs.range_count - 1].last = last;
  } else if (runs.range_count < FrameRanges::MAX_RANGES) {
    runs.ranges[runs.range_count++] = FrameRange{first, last};
  } else {
    runs.more_ranges = true;
  }
}

}  // namespace

void log_concealed(DamageLog& log, uint64_t index) { log_run(log.concealed, index, index); }

void log_checksums(DamageLog& log, const ChecksumReport& report, uint64_t frames) {
  log.checksums = report.state;
  for (const uint64_t group : report.mismatched_groups) {
    const uint64_t first = group * CHECKSUM_GROUP_FRAMES;
    // The last group may be partial: with groups of 43 and 60 frames read, group 1 covers 43 to
    // min(86, 60) - 1 = 59.
    log_run(log.mismatched, first, std::min(first + CHECKSUM_GROUP_FRAMES, frames) - 1);
  }
}

bool is_damaged(const DamageLog& log) {
  return log.concealed.count > 0 || log.mismatched.count > 0 ||
         log.checksums == ChecksumState::DAMAGED || log.ends_early || log.beyond > 0;
}

// With 46 declared and 21 present this gives 25; the guard also keeps the subtraction from
// wrapping.
uint64_t missing_frames(const DamageLog& log) {
  if (!log.ends_early || log.declared == LENGTH_UNKNOWN || log.declared <= log.present) return 0;
  return log.declared - log.present;
}

std::string damage_text(const DamageLog& log, int32_t encoder_delay) {
  std::string text;
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
  if (log.concealed.count > 0)
    add(plural(log.concealed.count, "damaged frame") + " concealed (" +
        where_text(log.concealed, encoder_delay) + ")");
  if (log.mismatched.count > 0)
    add(plural(log.mismatched.count, "group") + " of frames " +
        (log.mismatched.count == 1 ? "fails its checksum (" : "fail their checksums (") +
        where_text(log.mismatched, encoder_delay) + ")");
  if (log.checksums == ChecksumState::DAMAGED)
    add("the checksum chunk is damaged; the frames are not checked");
  if (log.ends_early) {
    const uint64_t missing = missing_frames(log);
    add(std::string(ENDS_EARLY) + (missing > 0
                                       ? " (" + std::to_string(missing) + " of " +
                                             std::to_string(log.declared) + " frames missing)"
                                       : ""));
  }
  if (log.beyond > 0)
    add("the stream goes on past its recorded length (" + std::to_string(log.present + log.beyond) +
        " frames where " + std::to_string(log.present) + (log.present == 1 ? " is" : " are") +
        " needed)");
  return text;
}

}  // namespace quartet
