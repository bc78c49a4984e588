// The choice between the encoder strategies.
#include "encoder/strategy.h"

namespace quartet {

const EncoderStrategy* encoder_strategy(int32_t kind) {
  switch (kind) {
    case ENCODER_REFERENCE:
      return &REFERENCE_STRATEGY;
    case ENCODER_PERCEPTUAL:
      return &PERCEPTUAL_STRATEGY;
    // ENCODER_STRATEGIES (2) has no strategy of its own and lands here, as does a negative kind.
    default:
      return nullptr;
  }
}

const EncoderStrategy* strategy_of(const CodecConfig* config) {
  // Never null, unlike encoder_strategy's result, so callers need no check.
  return config->strategy != nullptr ? config->strategy : &REFERENCE_STRATEGY;
}

}  // namespace quartet
