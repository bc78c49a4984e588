// Bits the subbands cannot use refine them: tonal components, which the
// decoder adds on top of the subbands' lines, code what the subbands'
// quantisers left of the loudest lines.
#pragma once

#include <cstdint>

#include "channel_state.h"

namespace quartet {

struct RefinedChannel {
  ChannelState* record;   // subband fields filled, tonal part empty
  const float* spectrum;  // the lines the subbands coded
  const float* masks;     // noise energy each subband may carry unheard
  const float* weights;   // critical-band width of each subband, in Bark
};

// The bits of the components that would lower the audible noise by more than
// `worth` per bit (as the subbands' allocation weighs it), at most `limit`.
int32_t bits_worth_components(RefinedChannel* channels, int32_t count, float worth, int32_t limit);

// Adds components to `count` channels within `room` bits, where they lower
// the audible noise most; returns the bits spent.
int32_t refine_with_components(RefinedChannel* channels, int32_t count, int32_t room);

}  // namespace quartet
