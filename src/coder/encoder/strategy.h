// The coding decisions of the encoder, chosen when it is configured. The
// analysis front end and the frame format are shared; a strategy decides the
// joint-stereo parameters, the gain points and everything the allocation fills.
#pragma once

#include <cstdint>

#include "codec_config.h"

namespace quartet {

enum : int32_t {
  ENCODER_REFERENCE = 0,   // the exported functions' encoder, kept as it is
  ENCODER_PERCEPTUAL = 1,  // decides with a model of hearing
  ENCODER_STRATEGIES = 2,
};

struct EncoderStrategy {
  const char* name;
  // The stereo mode a request of 0 takes, by rate key and the host's channels.
  int32_t (*default_mode)(int32_t key, int32_t channels);
  // Builds and releases the strategy's own state in the configuration.
  int32_t (*init_state)(CodecConfig* config);
  void (*free_state)(CodecConfig* config);
  // Sees each frame's input samples of both channels before the analysis.
  void (*observe_input)(CodecConfig* config, const float* const inputs[2]);
  // Joint pair: sets channel 1's next band modes and weighting index from the
  // newest band blocks, before they are matrixed.
  void (*choose_joint)(CodecConfig* config, const float* const blocks0[4],
                       const float* const blocks1[4]);
  // Gain points of one channel: bands[k] points at band k's oldest block.
  int32_t (*detect_transients)(CodecConfig* config, int32_t channel, const float* const bands[4],
                               const GainBand* prev, GainBand* cur);
  // Codes both channels' spectra into the frame within its budget.
  int32_t (*code_channels)(CodecConfig* config, float* const spectra[2], uint8_t* frame);
};

// null for an unknown kind.
const EncoderStrategy* encoder_strategy(int32_t kind);
// The strategy of a configuration; the reference one when none was chosen.
const EncoderStrategy* strategy_of(const CodecConfig* config);

extern const EncoderStrategy REFERENCE_STRATEGY;
extern const EncoderStrategy PERCEPTUAL_STRATEGY;

}  // namespace quartet
