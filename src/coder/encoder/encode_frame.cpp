// The encoder's frame driver.
#include <cstring>

#include "encoder/analysis.h"
#include "encoder/encode_channels.h"
#include "encoder/encoder.h"
#include "encoder/encoder_channel.h"
#include "encoder/strategy.h"
#include "pcm.h"
#include "result.h"

namespace quartet {

namespace {

constexpr int32_t DRAINED_BELOW = 883;  // samples per channel two calls back

// Rotation comes first, so the subband and band limits land in the record that this frame will
// fill.
void start_channel_frame(CodecConfig* config, int32_t ch, int32_t phase) {
  ChannelState* r = rotate_encoder_record(config, ch);  // also sets joint_second
  EncoderChannel* e = config->encoder_channels[ch];
  // The budget covers a whole period: 100 bytes with a period of 2 gives 1600 bits. spent_bits
  // runs across that period and is cleared only at its first frame.
  e->budget_bits = e->budget_bytes * config->budget_period * 8;
  if (phase == 0) e->spent_bits = 0;
  r->num_subbands = e->max_subbands;
  r->num_bands = e->max_bands;
}

}  // namespace

int32_t encode_channels(const float* const inputs[2], uint8_t* frame, CodecConfig* config,
                        int32_t num_channels, int32_t frame_counter) {
  config->channel_offset = 0;
  const int32_t period = config->budget_period > 0 ? config->budget_period : 1;
  // With a period of 4, frame counters 4, 5, 6 and 7 give phases 0, 1, 2 and 3. A period of zero
  // or less is taken as 1 above, which avoids a division by zero.
  const int32_t phase = frame_counter % period;
  for (int32_t ch = 0; ch < num_channels; ++ch) start_channel_frame(config, ch, phase);

  strategy_of(config)->observe_input(config, inputs);
  float spectrum[2][1024];
  float* const rows[2] = {spectrum[0], spectrum[1]};
  // Read after the rotation above, so that analysis works on this frame's records. With one
  // channel the second entry is passed along but not used by the analysis.
  ChannelState* const records[2] = {config->channel[0], config->channel[1]};
  if (analyse_frame(inputs, rows, records, config->analysis_states, num_channels,
                    config->stereo_mode) == RC_FAIL) {
    return RC_FAIL;
  }
  return strategy_of(config)->code_channels(config, rows, frame);
}

int32_t encode_frame(const int16_t* pcm, uint8_t* frame_out, CodecConfig* config,
                     int32_t sample_count, int32_t frame_counter) {
  const int32_t channels = config->num_channels;
  if (channels < 1 || channels > 2) return -1;
  // A null pcm acts as an empty call, which lets a caller flush the delayed signal after its last
  // samples.
  if (pcm == nullptr) sample_count = 0;
  // More than a frame per channel would not fit the channel buffers.
  if (sample_count < 0 || sample_count / channels > 1024) return -1;

  // The older entry moves first; the other order would copy the newest count into both places.
  config->samples_history[2] = config->samples_history[1];
  config->samples_history[1] = config->samples_history[0];
  float left[1024];
  float right[1024];
  float* const buffers[2] = {left, right};
  config->samples_history[0] =
      pcm_to_float(sample_count, buffers, pcm, 1024, PCM_FORMAT_S16, channels);
  // If the last input has 500 samples per channel and empty calls follow, the second empty call
  // finds 500 here and returns 1. A last input of 883 or more takes one further call.
  const bool drained = config->samples_history[2] < DRAINED_BELOW;

  // The frame is cleared before coding because the bit writer leaves bytes beyond its last field
  // alone; unused room thus stays zero.
  std::memset(frame_out, 0, static_cast<std::size_t>(config->output_bytes));
  const float* const inputs[2] = {left, right};
  if (encode_channels(inputs, frame_out, config, channels, frame_counter) == RC_FAIL) return -1;
  return drained ? 1 : 0;
}

}  // namespace quartet
