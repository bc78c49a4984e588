// The internal entry that front ends (the tool, host plug-ins, language
// bindings) use to choose the encoder's strategy. The exported mqInitEncoder
// is this with the reference strategy.
#pragma once

#include <cstdint>

#include "encoder/strategy.h"

namespace quartet {

// Initialises an opened encoder handle as mqInitEncoder does, with the coding
// strategy given (ENCODER_REFERENCE or ENCODER_PERCEPTUAL). A stereo mode of 0
// takes the strategy's choice for the rate and channel count. Returns the
// result codes of mqInitEncoder.
int32_t init_encoder_with_strategy(void* handle, int32_t samples, int32_t channels,
                                   int32_t stereo_mode, int32_t frame_bits, int32_t sample_rate,
                                   int32_t strategy);

// The stereo mode an initialised encoder codes with (what a decoder must be
// told), or 0 before a successful initialisation.
int32_t encoder_stereo_mode(const void* handle);

// The strategy of a kind's name ("reference", "perceptual"), or -1.
int32_t encoder_strategy_by_name(const char* name);

}  // namespace quartet
