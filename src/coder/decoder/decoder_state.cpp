// Construction and teardown of a decoder configuration.
#include <cstring>

#include "decoder/decoder.h"
#include "memory.h"
#include "result.h"
#include "tables.h"

namespace quartet {

namespace {

// A record for the current frame and one for the frame before it; the third slot of records is not
// written here.
constexpr int32_t DECODER_RECORDS = 2;

// The neutral previous frame the first decoded frame sees.
void set_initial_record(ChannelState* record, int32_t per_channel_bytes, CodecConfig* config) {
  record->channel_bytes = per_channel_bytes;
  record->weight_index = 15;
  record->prev_weight_index = 15;
  record->prev_num_bands = 4;
  for (int32_t b = 0; b < 4; ++b) {
    record->band_modes[b] = 3;
    record->prev_band_modes[b] = 3;
  }
  // reconstruct_spectrum finds its tables through this pointer, so the configuration must stay at
  // the same address while its records are in use.
  record->config = config;
}

int32_t build_channel_records(CodecConfig* config, int32_t per_channel_bytes) {
  for (int32_t ch = 0; ch < config->num_channels; ++ch) {
    for (int32_t r = 0; r < DECODER_RECORDS; ++r) {
      // Stored in config before the null check, so that a failure midway leaves the records
      // already made where destroy_decoder can reach them.
      config->records[ch][r] = mem_new_zeroed<ChannelState>();
      if (config->records[ch][r] == nullptr) return RC_FAIL;
    }
    ChannelState* first = config->records[ch][0];
    ChannelState* second = config->records[ch][1];
    first->prev = second;
    first->spare = second;
    set_initial_record(first, per_channel_bytes, config);
    config->channel[ch] = first;
  }
  for (int32_t ch = 0; ch < config->num_channels; ++ch) {
    // The copy gives the second record the same neutral values and the links too: prev and spare
    // of both records then name the second.
    std::memcpy(config->records[ch][1], config->records[ch][0], sizeof(ChannelState));
  }
  return 0;
}

}  // namespace

int32_t build_decoder(int32_t num_channels, int32_t stereo_mode, int32_t sample_rate,
                      int32_t per_channel_bytes, CodecConfig* config) {
  if (num_channels != 2) return RC_FAIL;
  // Both channels share one block; channel 1 starts FRAME_SAMPLES floats after channel 0.
  config->spectrum_buffer = mem_new_zeroed<float>(2 * FRAME_SAMPLES);
  if (config->spectrum_buffer == nullptr) return RC_FAIL;
  config->stereo_mode = stereo_mode;
  config->sample_rate = sample_rate;
  // Set before build_channel_records, whose loops run to config->num_channels.
  config->num_channels = num_channels;
  config->frame_bytes = num_channels * per_channel_bytes;
  if (build_config_tables(config) == RC_FAIL) return RC_FAIL;
  if (create_synthesis_filter_banks(config->synthesis_states, num_channels) == RC_FAIL) {
    return RC_FAIL;
  }
  if (init_code_tables(config) == RC_FAIL) return RC_FAIL;
  return build_channel_records(config, per_channel_bytes);
}

int32_t destroy_decoder(CodecConfig* config) {
  free_channel_records(config);
  free_config_tables(config);
  if (free_filter_banks(config->synthesis_states, 2) == RC_FAIL) return RC_FAIL;
  free_all_code_tables(config);
  mem_free(config->spectrum_buffer);
  config->spectrum_buffer = nullptr;
  return 0;
}

}  // namespace quartet
