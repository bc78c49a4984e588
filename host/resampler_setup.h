// The resampler that brings input at another rate to 44100 Hz (and decoded
// audio to a rate asked for), alike for every front end: libsoxr at high
// quality, interleaved floats; and the rates it is given.
#pragma once

#include <soxr.h>

#include <cstdint>
#include <string>

namespace quartet {

// Below this a rate is a damaged header rather than audio; above it the
// resampler's output is at most 44.1 times its input.
inline constexpr int32_t MIN_SOURCE_RATE = 1000;
// Above this too: more than five times the highest rate in use (768 kHz), and
// below the 67108864 Hz libsndfile makes of an AIFF rate that is infinite or
// not a number.
inline constexpr int32_t MAX_SOURCE_RATE = 4000000;

// "sample rate 1 Hz is too low (at least 1000 Hz)", as every front end refuses it.
std::string rate_too_low_text(int64_t rate);
// "sample rate 5000000 Hz is too high (at most 4000000 Hz)"
std::string rate_too_high_text(int64_t rate);

// The refusal of a positive rate outside the limits; empty within them.
std::string source_rate_refusal(int64_t rate);

// The highest rate decoded audio is resampled to: the highest in use.
inline constexpr int32_t MAX_OUTPUT_RATE = 768000;

// What create_resampler sets up, as a front end describes it.
inline constexpr char RESAMPLER_DESCRIPTION[] = "libsoxr, high quality";

// Null on failure, with the cause in `why`.
soxr_t create_resampler(int32_t source_rate, int32_t channels, std::string& why);
// The same from 44100 Hz, or any rate, to `target_rate`.
soxr_t create_resampler(int32_t source_rate, int32_t target_rate, int32_t channels,
                        std::string& why);

}  // namespace quartet
