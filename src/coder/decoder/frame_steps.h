// Steps that coded frames and frames without data share.
#pragma once

#include <cstdint>

#include "codec_config.h"

namespace quartet {

// Output signals of one frame: one float[1024] per coded channel.
struct FrameSignals {
  FrameSignals() = default;
  FrameSignals(const FrameSignals&) = delete;  // channels points into the record itself
  FrameSignals& operator=(const FrameSignals&) = delete;

  float left[1024];
  float right[1024];
  float* channels[2] = {left, right};
};

// Runs the synthesis path on the spectra of the current records.
int32_t synthesise_frame(CodecConfig* config, FrameSignals* signals);

// Interleaved 16-bit PCM of both channels. 0 or RC_FAIL.
int32_t deliver_pcm(const FrameSignals& signals, int16_t* pcm_out);

}  // namespace quartet
