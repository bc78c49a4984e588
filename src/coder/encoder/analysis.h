// The encoder's analysis front end: band splitting, joint-stereo matrixing,
// transient detection and the gain-modified transform of each band.
#pragma once

#include <cstdint>

#include "channel_state.h"
#include "dsp/filter_bank.h"

namespace quartet {

// inputs: the 1024 new samples of each channel; spectra: a row of 1024 lines
// per channel to fill. 0 or RC_FAIL.
int32_t analyse_frame(const float* const inputs[2], float* const spectra[2],
                      ChannelState* const records[2], FilterBankState* const states[2],
                      int32_t num_channels, int32_t stereo_mode);

// Transforms [previous middle block, middle block] of each band, divided by
// the band's gain curve, into its 256 lines; then keeps the middle blocks as
// the history of the next call. 0 or RC_FAIL.
int32_t transform_bands(const float* const blocks[4], float* spectrum, const GainBand* prev_gain,
                        const GainBand* cur_gain, int32_t num_bands, TransformState* transform);

}  // namespace quartet
