/*
 * Runs one frame in a fixed order: records and budgets first, then the strategy's look at the
 * input, then analysis into spectra on the stack, which the strategy finally codes into the frame.
 */
#include "encoder/encode_channels.h"

#include "encoder/analysis.h"
#include "encoder/encoder_channel.h"
#include "encoder/strategy.h"
#include "result.h"

namespace quartet {

namespace {

void start_channel_frame(CodecConfig* config, int32_t ch, int32_t phase) {
  ChannelState* r = rotate_encoder_record(config, ch);  // also sets joint_second
  EncoderChannel* e = config->encoder_channels[ch];
  // The budget covers the whole period, not one frame: 200 bytes over a period of 4 gives 6400
  // bits.
  e->budget_bits = e->budget_bytes * config->budget_period * 8;
  // Spending carries over between frames of a period; with a period of 4, frames 0, 4 and 8 clear
  // it.
  if (phase == 0) e->spent_bits = 0;
  r->num_subbands = e->max_subbands;
  r->num_bands = e->max_bands;
}

}  // namespace

int32_t encode_channels(const float* const inputs[2], uint8_t* frame, CodecConfig* config,
                        int32_t num_channels, int32_t frame_counter) {
  // Placing a channel advances this offset, so each frame must restart it.
  config->channel_offset = 0;
  const int32_t period = config->budget_period > 0 ? config->budget_period : 1;
  const int32_t phase = frame_counter % period;
  for (int32_t ch = 0; ch < num_channels; ++ch) start_channel_frame(config, ch, phase);

  strategy_of(config)->observe_input(config, inputs);
  float spectrum[CODED_CHANNELS][FRAME_SAMPLES];
  float* const rows[2] = {spectrum[0], spectrum[1]};
  // Read only after the rotation above, which brings in each channel's new record.
  ChannelState* const records[2] = {config->channel[0], config->channel[1]};
  if (analyse_frame(inputs, rows, records, config->analysis_states, num_channels,
                    config->stereo_mode) == RC_FAIL) {
    return RC_FAIL;
  }
  return strategy_of(config)->code_channels(config, rows, frame);
}

}  // namespace quartet
