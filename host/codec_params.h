// The codec's fixed parameters as the front ends name them, taken from the
// public header, and the rules a host follows around them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "coded_file.h"
#include "quartet.h"

namespace quartet {

inline constexpr int32_t SAMPLE_RATE = QUARTET_SAMPLE_RATE;
inline constexpr int32_t FRAME_SAMPLES = QUARTET_FRAME_SAMPLES;  // per channel and call
inline constexpr int32_t ENCODER_DELAY = QUARTET_DELAY_SAMPLES;

// Sizes of per-frame working buffers.
inline constexpr int32_t MAX_CHANNELS = QUARTET_MAX_CHANNELS;
inline constexpr int32_t MAX_FRAME_BYTES = QUARTET_MAX_FRAME_BYTES;

// The table's rate closest to `kbps`; the higher one of two as close.
int32_t nearest_kbps(int64_t kbps);

// "33, 47, ..., 352"
std::string valid_rates_text();

// The length of `frames` at rate `from` resampled to rate `to`: soxr
// delivers round(frames x to / from) frames in total.
inline uint64_t resampled_length(uint64_t frames, int32_t from, int32_t to) {
  const unsigned __int128 scaled = (unsigned __int128)frames * (2 * uint64_t(to)) + uint64_t(from);
  return uint64_t(scaled / (2 * uint64_t(from)));
}

// The length of `frames` at `rate` resampled to 44100 Hz.
inline uint64_t resampled_length(uint64_t frames, int32_t rate) {
  return resampled_length(frames, rate, SAMPLE_RATE);
}

// The length a source of `frames` at `rate` is coded with: itself at 44100
// Hz, else resampled; LENGTH_UNKNOWN stays so.
inline uint64_t coded_length(uint64_t frames, int32_t rate) {
  if (frames == LENGTH_UNKNOWN) return LENGTH_UNKNOWN;
  return rate == SAMPLE_RATE ? frames : resampled_length(frames, rate);
}

// A float sample of full scale ±1.0 as a 16-bit sample, rounded to nearest
// (ties to even) and clipped; NaN reads as silence. Clipped first, the sample
// is small enough for the sum with 1.5 x 2^23 to do the rounding: no library
// call, and no branch, so that loops over samples vectorise.
inline int16_t pcm16_from_float(float sample) {
  constexpr float ROUNDER = 12582912.0f;
  const float scaled = sample == sample ? sample * 32768.0f : 0.0f;
  const float clipped = std::min(std::max(scaled, -32768.0f), 32767.0f);
  return int16_t(int32_t((clipped + ROUNDER) - ROUNDER));
}

}  // namespace quartet
