/*
 * Carries new samples through band splitting, optional joint matrixing, transient detection and
 * the transform. Each band keeps three consecutive blocks per channel: splitting and matrixing
 * work on the newest, while the transform takes the middle one, so spectra lag the input by one
 * block. The transform also keeps its own history block per band, which supplies the first half of
 * its 512-sample input. Calls must therefore follow the signal in order, with the same states
 * passed for a channel each time.
 */
#include <cstring>

#include "dsp/gain_control.h"
#include "dsp/joint_stereo.h"
#include "dsp/qmf.h"
#include "dsp/transform.h"
#include "encoder/analysis.h"
#include "encoder/encoder_channel.h"
#include "encoder/strategy.h"
#include "result.h"

namespace quartet {

namespace {

constexpr int32_t BLOCK = 256;
constexpr int32_t BAND_SPAN = 3 * BLOCK;  // oldest, middle and newest block of a band
constexpr int32_t TRANSFORM_INPUT = 2 * BLOCK;

// Blocks are stored band by band: band 2, block 1 starts at 768 * 2 + 256 = 1792.
float* region(FilterBankState* state, int32_t band, int32_t r) {
  return state->band_buffer + BAND_SPAN * band + BLOCK * r;
}

// Moves each band's blocks one place older and splits the new samples into
// the newest, which the split writes whole.
void split_into_bands(const float* input, FilterBankState* state) {
  float* newest[4];
  for (int32_t k = 0; k < 4; ++k) {
    // Two blocks move down by one, so source and destination overlap and memcpy would not do.
    std::memmove(region(state, k, 0), region(state, k, 1), sizeof(float) * 2 * BLOCK);
    newest[k] = region(state, k, 2);
  }
  qmf_analyze_frame(input, newest, state->qmf);
}

// Rewrites the newest blocks of both channels in place. They reach the transform as middle blocks
// one call later, already matrixed.
void matrix_joint_pair(ChannelState* const records[2], FilterBankState* const states[2]) {
  float* blocks0[4];
  float* blocks1[4];
  for (int32_t k = 0; k < 4; ++k) {
    blocks0[k] = region(states[0], k, 2);
    blocks1[k] = region(states[1], k, 2);
  }
  const float* const read0[4] = {blocks0[0], blocks0[1], blocks0[2], blocks0[3]};
  const float* const read1[4] = {blocks1[0], blocks1[1], blocks1[2], blocks1[3]};
  // The choice sees the blocks before they are matrixed.
  CodecConfig* config = records[0]->config;
  strategy_of(config)->choose_joint(config, read0, read1);
  matrix_bands(blocks0, blocks1, records[1]->band_modes,
               config->encoder_channels[1]->next_joint.band_modes);
}

int32_t analyse_channel(int32_t channel, float* spectrum, ChannelState* record,
                        FilterBankState* state) {
  const float* oldest[4];
  const float* middle[4];
  for (int32_t k = 0; k < 4; ++k) {
    oldest[k] = region(state, k, 0);
    middle[k] = region(state, k, 1);
  }
  CodecConfig* config = record->config;
  // Detection comes before the transform because the gain curves are built from record->gain,
  // together with the previous record's gain.
  if (strategy_of(config)->detect_transients(config, channel, oldest, record->prev->gain,
                                             record->gain) == RC_FAIL) {
    return RC_FAIL;
  }
  return transform_bands(middle, spectrum, record->prev->gain, record->gain, 4, state->transform);
}

}  // namespace

int32_t transform_bands(const float* const blocks[4], float* spectrum, const GainBand* prev_gain,
                        const GainBand* cur_gain, int32_t num_bands, TransformState* transform) {
  float input[TRANSFORM_INPUT];
  float curve[TRANSFORM_INPUT];
  for (int32_t k = 0; k < num_bands; ++k) {
    const float* history = transform->history + BLOCK * k;
    std::memcpy(input, history, sizeof(float) * BLOCK);
    std::memcpy(input + BLOCK, blocks[k], sizeof(float) * BLOCK);
    // With no gain points on either side the division is skipped and the samples go to the
    // transform unchanged. Points in just one of the two records still need the curve, since it is
    // built from both.
    if (prev_gain[k].npoints != 0 || cur_gain[k].npoints != 0) {
      if (build_gain_curve(TRANSFORM_INPUT, &prev_gain[k], &cur_gain[k], curve) == RC_FAIL) {
        return RC_FAIL;
      }
      for (int32_t i = 0; i < TRANSFORM_INPUT; ++i) input[i] = input[i] / curve[i];
    }
    mdct_band(input, spectrum + BLOCK * k, transform->window, band_reversed[k]);
  }
  // The history is replaced only after the loop above has finished for all bands, because that
  // loop still reads the old blocks. A failed gain curve returns earlier and leaves this history
  // as it was.
  for (int32_t k = 0; k < num_bands; ++k) {
    std::memcpy(transform->history + BLOCK * k, blocks[k], sizeof(float) * BLOCK);
  }
  return 0;
}

int32_t analyse_frame(const float* const inputs[2], float* const spectra[2],
                      ChannelState* const records[2], FilterBankState* const states[2],
                      int32_t num_channels, int32_t stereo_mode) {
  // Both channels must be split before matrixing, which combines their newest blocks, so these
  // steps cannot be merged into one loop per channel.
  for (int32_t ch = 0; ch < num_channels; ++ch) split_into_bands(inputs[ch], states[ch]);
  if (num_channels == 2 && stereo_mode == MODE_JOINT) matrix_joint_pair(records, states);
  for (int32_t ch = 0; ch < num_channels; ++ch) {
    if (analyse_channel(ch, spectra[ch], records[ch], states[ch]) == RC_FAIL) return RC_FAIL;
  }
  return 0;
}

}  // namespace quartet
