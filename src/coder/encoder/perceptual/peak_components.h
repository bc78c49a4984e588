// Strong peaks taken out of the spectrum before the subbands are quantised:
// one loud line sets the scale factor, and so the noise, of every line of its
// subband; coded as a tonal component, it leaves the subband quieter.
#pragma once

#include <cstdint>

#include "channel_state.h"

namespace quartet {

// The first line of a component for the peak of lines from..to, when the peak
// dominates them enough to be worth a trial; else -1.
int32_t dominant_peak(const float* spectrum, int32_t from, int32_t to);

// What adding a peak changed, so that it can be taken back.
struct PeakTrial {
  int32_t bits;  // what the component added to the record
  int32_t group;
  bool opened_group;
  bool opened_band;
  float lines[MAX_TONAL_VALUES];  // the spectrum's lines before
};

// Codes the lines from `position` as a component of the record's peak group
// of word length wl (opened by its first) and subtracts it from the
// spectrum; false when the record cannot take it.
bool add_peak(const CodecConfig* config, int32_t position, int32_t wl, float* spectrum,
              ChannelState* record, PeakTrial* trial);

// Takes the last peak added back out of the record and the spectrum.
void take_back_peak(const PeakTrial& trial, float* spectrum, ChannelState* record);

}  // namespace quartet
