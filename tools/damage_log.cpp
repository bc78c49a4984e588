/*
 * Collects what went wrong while a stream was decoded and puts it into one line of text.
 * log_concealed is called per concealed frame and merges neighbours into ranges; damage_text later
 * joins those with the count of frames missing at the end.
 */
#include "damage_log.h"

#include "codec_params.h"
#include "messages.h"

namespace quartet {

namespace {

std::string range_text(const FrameRange &range) {
  return range.first == range.last ? std::to_string(range.first)
                                   : std::to_string(range.first) + "-" + std::to_string(range.last);
}

std::string where_text(const DamageLog &log, int32_t encoder_delay) {
  std::string text = log.concealed == 1 && log.range_count == 1 ? "frame " : "frames ";
  for (int i = 0; i < log.range_count; ++i) text += (i ? ", " : "") + range_text(log.ranges[i]);
  if (log.more_ranges) text += ", ...";
  // Needs at least one range, which damage_text ensures by calling this only when concealed is
  // above 0.
  const uint64_t first_sample = log.ranges[0].first * FRAME_SAMPLES;
  // The encoder's delay shifts the audio, so it is taken off; a frame that lies within the delay
  // reads as time 0 instead of wrapping below it.
  const uint64_t at =
      first_sample > uint64_t(encoder_delay) ? first_sample - uint64_t(encoder_delay) : 0;
  return text + "; " + (log.concealed == 1 ? "at " : "the first at ") +
         format_duration(double(at) / SAMPLE_RATE);
}

}  // namespace

void log_concealed(DamageLog &log, uint64_t index) {
  ++log.concealed;
  // Merging relies on rising indices: 10, 11 and 30 become 10-11 and 30.
  if (log.range_count > 0 && log.ranges[log.range_count - 1].last + 1 == index) {
    log.ranges[log.range_count - 1].last = index;
  } else if (log.range_count < DamageLog::MAX_RANGES) {
    log.ranges[log.range_count++] = FrameRange{index, index};
  } else {
    // Once the ranges are full, a new one is only noted as ", ..."; the count still includes its
    // frames.
    log.more_ranges = true;
  }
}

bool is_damaged(const DamageLog &log) { return log.concealed > 0 || log.ends_early; }

uint64_t missing_frames(const DamageLog &log) {
  // The last test also keeps the unsigned subtraction from wrapping. 46 declared and 21 present
  // give 25.
  if (!log.ends_early || log.declared == LENGTH_UNKNOWN || log.declared <= log.present) return 0;
  return log.declared - log.present;
}

std::string damage_text(const DamageLog &log, int32_t encoder_delay) {
  std::string text;
  if (log.concealed > 0)
    text = plural(log.concealed, "damaged frame") + " concealed (" +
           where_text(log, encoder_delay) + ")";
  if (log.ends_early) {
    if (!text.empty()) text += "; ";
    text += ENDS_EARLY;
    const uint64_t missing = missing_frames(log);
    if (missing > 0)
      text += " (" + std::to_string(missing) + " of " + std::to_string(log.declared) +
              " frames missing)";
  }
  return text;
}

}  // namespace quartet
