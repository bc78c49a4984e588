// The bit rate in kbit/s that selects a configuration.
#pragma once

#include <cstdint>

namespace quartet {

// -1 for arguments that cannot name a rate (non-positive sizes or rates).
// Computed in 64 bits, so no argument value overflows.
int32_t compute_rate_key(int32_t samples, int32_t channels, int32_t frame_bits,
                         int32_t sample_rate);

}  // namespace quartet
