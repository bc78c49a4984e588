#include "api/rate_key.h"

#include "quartet.h"

namespace quartet {

namespace {

int64_t rounded_kbps(int64_t bits_per_second) { return (bits_per_second + 500) / 1000; }

}  // namespace

int32_t compute_rate_key(int32_t samples, int32_t channels, int32_t frame_bits,
                         int32_t sample_rate) {
  if (samples <= 0 || channels <= 0 || frame_bits <= 0 || sample_rate <= 0) return -1;
  const int64_t key =
      rounded_kbps(static_cast<int64_t>(channels) * frame_bits * sample_rate / samples);
  if (key > INT32_MAX) return -1;
  // A rate that rounds as one of the table's frame sizes takes the table's
  // name for it, which for four sizes is not the rounded rate.
  for (int32_t i = 0; i < QUARTET_RATE_COUNT; ++i) {
    const QuartetRate rate = quartet_rate_at(i);
    const int64_t bits_per_second =
        int64_t{8} * rate.frame_bytes * QUARTET_SAMPLE_RATE / QUARTET_FRAME_SAMPLES;
    if (rounded_kbps(bits_per_second) == key) return rate.kbps;
  }
  return static_cast<int32_t>(key);
}

}  // namespace quartet
