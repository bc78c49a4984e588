// Construction and teardown of an encoder configuration.
#include <cstring>

#include "encoder/encoder.h"
#include "encoder/encoder_channel.h"
#include "encoder/strategy.h"
#include "memory.h"
#include "result.h"
#include "tables.h"

namespace quartet {

namespace {

// One record each for the current frame, the one before it and the spare that the next rotation
// takes.
constexpr int32_t ENCODER_RECORDS = 3;

int32_t build_channel_records(CodecConfig* config, const int32_t* channel_bytes) {
  for (int32_t ch = 0; ch < config->num_channels; ++ch) {
    for (int32_t r = 0; r < ENCODER_RECORDS; ++r) {
      config->records[ch][r] = mem_new_zeroed<ChannelState>();
      if (config->records[ch][r] == nullptr) return RC_FAIL;
    }
    ChannelState* first = config->records[ch][0];
    first->channel_bytes = channel_bytes[ch];
    first->config = config;
    first->prev = config->records[ch][1];
    first->spare = config->records[ch][2];
    config->channel[ch] = first;
  }
  // Rotation never sets channel_bytes or config, so each record needs its own copy. The copied
  // prev and spare links are stale, but rotation rewrites both before a record becomes current.
  for (int32_t ch = 0; ch < config->num_channels; ++ch) {
    for (int32_t r = 1; r < ENCODER_RECORDS; ++r) {
      std::memcpy(config->records[ch][r], config->records[ch][0], sizeof(ChannelState));
    }
  }
  return 0;
}

int32_t build_encoder_channels(CodecConfig* config, const int32_t* channel_bytes,
                               const int32_t* band_limit_hz) {
  for (int32_t ch = 0; ch < config->num_channels; ++ch) {
    EncoderChannel* e = mem_new_zeroed<EncoderChannel>();
    if (e == nullptr) return RC_FAIL;
    // Stored before it is filled in, so that teardown finds it even if a later channel fails to
    // allocate.
    config->encoder_channels[ch] = e;
    e->budget_bytes = channel_bytes[ch];
    // The first rotation copies these starting values into the record it returns.
    e->next_joint.weight_index = 15;
    for (int32_t b = 0; b < 4; ++b) e->next_joint.band_modes[b] = 3;
    set_band_limit(config->sample_rate, band_limit_hz[ch], e);
  }
  return 0;
}

void free_encoder_channels(CodecConfig* config) {
  for (EncoderChannel*& e : config->encoder_channels) {
    mem_free(e);
    e = nullptr;
  }
}

}  // namespace

// Converts the limit to spectral lines, then rounds up to whole subbands and to whole bands of 256
// lines. At 44100 Hz a limit of 16000 Hz gives 743 lines and so 3 bands. A limit or sample rate
// below 1 leaves both counts at 0.
void set_band_limit(int32_t sample_rate, int32_t band_limit_hz, EncoderChannel* channel) {
  channel->max_subbands = 0;
  channel->max_bands = 0;
  if (band_limit_hz < 1 || sample_rate < 1) return;
  // The product would overflow 32 bits from a limit of 1048576 Hz on.
  const int64_t lines = static_cast<int64_t>(band_limit_hz) * 2048 / sample_rate;
  // Stops at the first subband that starts at or past the limit, so a subband the limit cuts
  // through still counts. The result lies between 1 and 32.
  int32_t k = 1;
  while (k < 32 && subband_start_at(k) < lines) ++k;
  channel->max_subbands = k;
  const int64_t bands = (lines + 255) / 256;
  channel->max_bands = static_cast<int32_t>(bands > 4 ? 4 : bands);
}

int32_t init_encoder_state(int32_t num_channels, int32_t stereo_mode, int32_t sample_rate,
                           int32_t budget_period, const int32_t* channel_bytes,
                           const int32_t* band_limit_hz, CodecConfig* config) {
  if (num_channels != 2) return RC_FAIL;
  config->stereo_mode = stereo_mode;
  config->num_channels = num_channels;
  config->sample_rate = sample_rate;
  config->budget_period = budget_period;
  config->frame_bytes = budget_period * (channel_bytes[0] + channel_bytes[1]);
  // From here on a failing step returns without undoing the earlier ones; what they built stays in
  // config for free_encoder_state. That teardown also reads pointers not yet set here, so config
  // has to arrive with them null.
  if (build_config_tables(config) == RC_FAIL) return RC_FAIL;
  if (create_analysis_filter_banks(config->analysis_states, num_channels) == RC_FAIL) {
    return RC_FAIL;
  }
  if (init_code_tables(config) == RC_FAIL) return RC_FAIL;
  if (build_encoder_channels(config, channel_bytes, band_limit_hz) == RC_FAIL) return RC_FAIL;
  return build_channel_records(config, channel_bytes);
}

int32_t free_encoder_state(CodecConfig* config) {
  // The strategy goes first, while the records and tables reachable through config still exist.
  if (config->strategy != nullptr) config->strategy->free_state(config);
  free_channel_records(config);
  free_encoder_channels(config);
  free_config_tables(config);
  if (free_filter_banks(config->analysis_states, 2) == RC_FAIL) return RC_FAIL;
  free_all_code_tables(config);
  return 0;
}

}  // namespace quartet
