// The coding configuration of one stream, shared by both directions.
#pragma once

#include <cstdint>

#include "channel_state.h"
#include "dsp/filter_bank.h"
#include "huff/code_table.h"
#include "quartet.h"  // the rate table

namespace quartet {

struct EncoderChannel;
struct EncoderStrategy;
struct PerceptualState;

inline constexpr int32_t MAX_RECORDS_PER_CHANNEL = 3;  // decoder uses 2, encoder 3

// How a decoder merges its bands: with the process's merge kernel, whose
// output the exported functions keep (the fixed-point merge wherever SSE2 is),
// or with the floating-point merge, far below 16-bit rounding in noise.
inline constexpr int32_t MERGE_REFERENCE = 0;
inline constexpr int32_t MERGE_PRECISE = 1;

struct CodecConfig {
  int32_t sample_rate;
  int32_t num_channels;  // always 2
  int32_t stereo_mode;
  int32_t budget_period;  // encoder: always 1
  int32_t frame_bytes;
  int32_t channel_offset;

  // Per-configuration copies of the static tables.
  int32_t wl_bits[8];
  int32_t subband_width[32];
  float sf_table[64];
  int32_t subband_start[33];
  int32_t wl_max[8];

  CodeTable spectral_tables[2][8];
  CodeTable tonal_tables[2][8];

  ChannelState* channel[2];  // current record of each channel
  // Every record of each channel, for ownership; channel[] rotates among them.
  ChannelState* records[2][MAX_RECORDS_PER_CHANNEL];

  EncoderChannel* encoder_channels[2];   // encoder: what it keeps per channel
  FilterBankState* analysis_states[2];   // encoder
  FilterBankState* synthesis_states[2];  // decoder
  float* spectrum_buffer;                // decoder: 2 x 1024 lines
  int32_t merge;                         // decoder: MERGE_REFERENCE or MERGE_PRECISE

  int32_t output_bytes;             // encoder
  int32_t enc_channel_bytes[2];     // encoder
  int32_t band_limit_hz[2];         // encoder
  int32_t samples_history[3];       // encoder, newest first
  const EncoderStrategy* strategy;  // encoder: null means the reference one
  PerceptualState* perceptual;      // encoder: the perceptual strategy's own state
};

// What one quantised unit stands for at scale-factor index sf and word
// length wl: divided in double precision, rounded to float once. The decoder
// adds q times it back; the encoder takes tonal components out with it.
inline float quantiser_step(const CodecConfig* config, int32_t sf, int32_t wl) {
  return static_cast<float>(static_cast<double>(config->sf_table[sf]) / (config->wl_max[wl] + 0.5));
}

// The rate key (kbit/s, as the rate table names the frame size) that every
// per-rate table is indexed by; 0 for a frame size outside the table.
inline int32_t rate_key_of(const CodecConfig* config) {
  return quartet_kbps_of_frame_bytes(config->frame_bytes);
}

// Releases every channel record the configuration owns.
void free_channel_records(CodecConfig* config);

}  // namespace quartet
