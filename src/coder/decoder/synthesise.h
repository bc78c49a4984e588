// Two reconstructed spectra -> two time signals of 1024 samples.
#pragma once

#include <cstdint>

#include "channel_state.h"
#include "dsp/filter_bank.h"
#include "kernel_table.h"

namespace quartet {

// QMF bands a channel's spectrum needs transformed back: those its header
// and subbands code, plus one when tonal values reach over their top.
int32_t bands_to_run(const ChannelState* record, const float* spectrum);

// spectra: num_channels x 1024 lines; outputs: one float[1024] per channel;
// merge: the QMF merge step, the same for the states' whole life. Every gain
// curve of the frame is built before any memory changes, so a RC_FAIL leaves
// the synthesis states as they were.
int32_t synthesise_channels(const float* spectra, float* const* outputs,
                            const ChannelState* const* records, FilterBankState* const* states,
                            int32_t num_channels, int32_t stereo_mode, QmfMergeKernel merge);

}  // namespace quartet
