// What the perceptual strategy keeps per encoder instance.
#pragma once

#include <cstdint>

#include "encoder/perceptual/fft.h"
#include "encoder/perceptual/masking_model.h"
#include "encoder/perceptual/mirror_images.h"
#include "encoder/perceptual/noise_allocation.h"
#include "encoder/perceptual/temporal_model.h"

namespace quartet {

// The input span of the frame's transform window starts this many samples
// before the end of the newest input: two calls back, less the analysis delay
// of the band splitter.
inline constexpr int32_t MODEL_HISTORY = 3200;
inline constexpr int32_t WINDOW_FROM_END = 3 * 1024 + 71;

struct PerceptualState {
  FftTables fft;
  MaskingTables masking;
  ImageTables images;
  TemporalTables temporal;
  QuantiserTables quantiser;
  float history[2][MODEL_HISTORY];  // input of each channel, newest last
  float threshold[2][1024];         // per line, of each input channel
  float power[2][1024];             // per line, of each input channel
  ChannelEnvelope envelope[2];      // of each coded channel
  float factors[2][TEMPORAL_REGIONS];
  float gain_factors[2][4];  // of each QMF band, from its gain curves alone
  float subband_weight[32];  // critical-band width of each subband, in Bark
  // Joint pair: the QMF bands the second channel codes in this frame and the
  // next; the bands above are rebuilt from the first by the weighting.
  int32_t side_bands;
  int32_t next_side_bands;
};

}  // namespace quartet
