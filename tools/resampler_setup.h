// The resampler that brings input at another rate to 44100 Hz, alike for the
// tool and the other front ends: libsoxr at high quality, interleaved floats.
#pragma once

#include <soxr.h>

#include <cstdint>
#include <string>

namespace quartet {

// Null on failure, with the cause in `why`.
soxr_t create_resampler(int32_t source_rate, int32_t channels, std::string &why);

}  // namespace quartet
