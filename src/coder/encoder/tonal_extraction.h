// Coding strong isolated spectral peaks as tonal components.
#pragma once

#include <cstdint>

#include "channel_state.h"

namespace quartet {

// Two passes over the groups of 4 lines in the coded range: those far above
// the mean group index become components of a new tonal group and are taken
// out of the spectrum. group_sf follows the subtraction. Appends to the record
// and returns the bits the tonal groups cost, never more than avail.
int32_t extract_tonal_components(int32_t avail, int32_t num_groups, int32_t num_bands, float mean,
                                 int32_t* group_sf, float* spectrum, ChannelState* record);

// Sets the component's sf_index and values from the spectrum, coded as its
// group codes them; returns its bits.
int32_t quantise_tonal_component(const float* spectrum, const TonalGroup* group,
                                 TonalComponent* comp, const CodecConfig* config);

// Removes the component's decoded values from the spectrum.
void subtract_tonal_component(const TonalGroup* group, const TonalComponent* comp, float* spectrum,
                              const CodecConfig* config);

}  // namespace quartet
