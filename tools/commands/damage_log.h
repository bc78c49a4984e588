// What a coded stream lacked: frames concealed, groups of frames failing
// their checksums, frames missing at its end, and where the first are.
#pragma once

#include <cstdint>
#include <string>

#include "coded_file.h"

namespace quartet {

struct FrameRange {
  uint64_t first = 0, last = 0;
};

// Where damage is, in the first few runs of frames.
struct FrameRanges {
  static constexpr int MAX_RANGES = 6;
  uint64_t count = 0;  // frames, or groups of frames, logged
  FrameRange ranges[MAX_RANGES];
  int range_count = 0;
  bool more_ranges = false;
};

struct DamageLog {
  FrameRanges concealed;   // frames
  FrameRanges mismatched;  // groups of frames whose checksum differs
  ChecksumState checksums = ChecksumState::ABSENT;
  uint64_t declared = LENGTH_UNKNOWN;  // frames the header announces
  uint64_t present = 0;                // frames in the stream, a cut-short last one included
  bool ends_early = false;
  uint64_t beyond = 0;  // frames after those the source length needs
};

// Counts frame `index` (from 0) as concealed.
void log_concealed(DamageLog& log, uint64_t index);
// What the checksums tell: `frames` is how many frames were read.
void log_checksums(DamageLog& log, const ChecksumReport& report, uint64_t frames);
bool is_damaged(const DamageLog& log);
// 0 when the stream is whole or its length was never declared.
uint64_t missing_frames(const DamageLog& log);
// "3 damaged frames concealed (frames 10-11, 30; the first at 0:00.183); 1
// group of frames fails its checksum (frames 43-85; at 0:00.950); the stream
// ends early (25 of 46 frames missing)", or "the stream goes on past its
// recorded length (46 frames where 3 are needed)"; empty when nothing is wrong.
std::string damage_text(const DamageLog& log, int32_t encoder_delay);

}  // namespace quartet
