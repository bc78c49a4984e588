// What the encoder changes about its input, told on standard error so that
// nothing is lost in silence.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

#include "audio_input.h"

namespace quartet {

// "resampled from 48000 Hz to 44100 Hz", "reduced from 24-bit to 16-bit".
std::vector<std::string> input_notes(const AudioInput& in);

// libsndfile accepts a file that ends inside its header as one without audio;
// its log tells.
bool header_cut_short(SNDFILE* file);

}  // namespace quartet
