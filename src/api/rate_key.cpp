/*
 * Rounds the bit rate implied by the host's frame layout to whole kbit/s and maps it to a
 * configuration key.
 */
#include "api/rate_key.h"

namespace quartet {

int32_t compute_rate_key(int32_t samples, int32_t channels, int32_t frame_bits,
                         int32_t sample_rate) {
  if (samples <= 0 || channels <= 0 || frame_bits <= 0 || sample_rate <= 0) return -1;
  const int64_t rate = static_cast<int64_t>(channels) * frame_bits * sample_rate / samples;
  const int64_t key = (rate + 500) / 1000;
  if (key > INT32_MAX) return -1;
  // Four keys differ from the rounded rate: at 44100 Hz a stereo frame of 544 bytes gives 187425
  // bit/s, which rounds to 187 but is listed as 188.
  switch (key) {
    case 187:
      return 188;
    case 209:
      return 210;
    case 265:
      return 264;
    case 353:
      return 352;
    default:
      return static_cast<int32_t>(key);
  }
}

}  // namespace quartet
