// What a coded stream lacked: frames concealed, frames missing at its end,
// and where the first concealed ones are.
#pragma once

#include <cstdint>
#include <string>

#include "coded_file.h"

namespace quartet {

struct FrameRange {
  uint64_t first = 0, last = 0;
};

struct DamageLog {
  static constexpr int MAX_RANGES = 6;
  uint64_t concealed = 0;
  uint64_t declared = LENGTH_UNKNOWN;  // frames the header announces
  uint64_t present = 0;                // frames in the stream, a cut-short last one included
  bool ends_early = false;
  FrameRange ranges[MAX_RANGES];
  int range_count = 0;
  bool more_ranges = false;
};

// Counts frame `index` (from 0) as concealed.
void log_concealed(DamageLog &log, uint64_t index);
bool is_damaged(const DamageLog &log);
// 0 when the stream is whole or its length was never declared.
uint64_t missing_frames(const DamageLog &log);
// "3 damaged frames concealed (frames 10-11, 30; the first at 0:00.183); the
// stream ends early (25 of 46 frames missing)"; empty when nothing is wrong.
std::string damage_text(const DamageLog &log, int32_t encoder_delay);

}  // namespace quartet
