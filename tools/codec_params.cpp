/*
 * Looks up bit rates and frame sizes by scanning RATE_TABLE, and names the stereo modes. The exact
 * lookups return 0 when nothing matches, while nearest_kbps always returns a rate from the table.
 */
#include "codec_params.h"

#include "quartet.h"

namespace quartet {

int32_t frame_bytes_for_kbps(int32_t kbps) {
  for (const RateEntry &entry : RATE_TABLE)
    if (entry.kbps == kbps) return entry.frame_bytes;
  return 0;
}

int32_t kbps_for_frame_bytes(int32_t frame_bytes) {
  for (const RateEntry &entry : RATE_TABLE)
    if (entry.frame_bytes == frame_bytes) return entry.kbps;
  return 0;
}

int32_t nearest_kbps(int64_t kbps) {
  int32_t best = RATE_TABLE[0].kbps;
  for (const RateEntry &entry : RATE_TABLE) {
    // Subtracts the smaller from the larger, so the distance is never negative.
    const int64_t distance = kbps > entry.kbps ? kbps - entry.kbps : entry.kbps - kbps;
    const int64_t best_distance = kbps > best ? kbps - best : best - kbps;
    // On a tie the later entry wins: 40 is 7 from both 33 and 47 and gives 47.
    if (distance <= best_distance) best = entry.kbps;
  }
  return best;
}

std::string valid_rates_text() {
  std::string text;
  for (const RateEntry &entry : RATE_TABLE) {
    if (!text.empty()) text += ", ";
    text += std::to_string(entry.kbps);
  }
  return text;
}


bool is_stereo_mode(int32_t mode) { return mode == MODE_JOINT || mode == MODE_SEPARATE; }

const char *stereo_mode_name(int32_t mode) {
  if (mode == MODE_JOINT) return "joint";
  if (mode == MODE_SEPARATE) return "separate";
  return "unknown";
}

}  // namespace quartet
