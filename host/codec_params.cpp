/*
 * Searches and lists the bit rates of the codec's table.
 */
#include "codec_params.h"

namespace quartet {

int32_t nearest_kbps(int64_t kbps) {
  int32_t best = quartet_rate_at(0).kbps;
  for (int32_t i = 0; i < QUARTET_RATE_COUNT; ++i) {
    const int32_t rate = quartet_rate_at(i).kbps;
    const int64_t distance = kbps > rate ? kbps - rate : rate - kbps;
    const int64_t best_distance = kbps > best ? kbps - best : best - kbps;
    // On a tie the later entry wins, the higher one in an ascending table: 40 lies 7 from both 33
    // and 47 and gives 47.
    if (distance <= best_distance) best = rate;
  }
  return best;
}

std::string valid_rates_text() {
  std::string text;
  for (int32_t i = 0; i < QUARTET_RATE_COUNT; ++i) {
    if (!text.empty()) text += ", ";
    text += std::to_string(quartet_rate_at(i).kbps);
  }
  return text;
}

}  // namespace quartet
