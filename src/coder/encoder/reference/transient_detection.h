// Gain points against transients, from each band's current and look-ahead blocks.
#pragma once

#include <cstdint>

#include "channel_state.h"

namespace quartet {

inline constexpr int32_t TRANSIENT_SPAN = 512;  // current block and look-ahead

// bands[k] points at band k's oldest block; the current block and the
// look-ahead follow it. Fills cur[0..3] from prev[0..3] and prev_peak[0..3],
// the largest magnitudes of the previous current blocks; block_peak[0..3]
// receives those of this one. 0 or RC_FAIL.
int32_t detect_transients(const float* const bands[4], const GainBand* prev, const float* prev_peak,
                          GainBand* cur, float* block_peak);

int32_t detect_band_transients(const float* band, int32_t length, const GainBand* prev,
                               float prev_peak, GainBand* cur, float* block_peak);

// Gives band 0 one point where band 1 has a strong attack and band 0 is quiet. Returns 0.
int32_t adjust_low_band(const float* const bands[4], int32_t num_bands, int32_t length,
                        const GainBand* prev, float prev_peak0, GainBand* cur);

}  // namespace quartet
