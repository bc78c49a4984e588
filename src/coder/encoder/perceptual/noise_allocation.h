// Word lengths chosen by audible noise against their real bit cost: every
// step of precision goes where it lowers the noise above the masking
// threshold most per bit, until the budget is spent.
#pragma once

#include <cstdint>

#include "channel_state.h"
#include "encoder/quantise.h"
#include "tables.h"

namespace quartet {

// The quantiser's step at every scale factor and word length, and the
// lengths of the variable-length code words by symbol, for trying states.
struct QuantiserTables {
  static constexpr int32_t SCALE_FACTORS = MAX_SF_INDEX + 1;
  static constexpr int32_t WORD_LENGTHS = FINEST_WL + 1;
  static constexpr int32_t MAX_SYMBOLS = 64;
  float step[SCALE_FACTORS][WORD_LENGTHS];
  uint8_t code_length[WORD_LENGTHS][MAX_SYMBOLS];
  int32_t symbol_mask[WORD_LENGTHS];
};

void build_quantiser_tables(const CodecConfig* config, QuantiserTables* tables);

struct ChannelPlan {
  ChannelState* record;  // receives the subband fields; header and gain data set
  float* spectrum;       // the channel's 1024 lines
  const float* allowed;  // noise energy each line may carry unheard
  int32_t max_subbands;
  const ChannelState* previous;  // the channel's last frame, or null
  const float* weights;          // critical-band width of each subband, in Bark
  const QuantiserTables* tables;
};

// Critical-band width of a subband, in Bark: the weight of its noise.
float subband_bark_width(const CodecConfig* config, int32_t subband);

// Fills the subband fields of `count` channels (1 or 2) that share `budget`
// bits, their fixed fields included, and returns the exact bits of each in
// bits[]. The record's tonal part must be empty. RC_FAIL only when even the
// fixed fields do not fit.
int32_t allocate_noise(ChannelPlan* plans, int32_t count, int32_t budget, int32_t* bits);

}  // namespace quartet
