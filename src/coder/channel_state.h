// What one coded frame says about one channel, shared by encoder and decoder;
// what only the encoder keeps is in encoder/encoder_channel.h.
#pragma once

#include <cstdint>

namespace quartet {

struct CodecConfig;

inline constexpr int32_t MAX_GAIN_POINTS = 7;
inline constexpr int32_t MAX_TONAL_GROUPS = 31;
inline constexpr int32_t MAX_TONAL_COMPONENTS = 64;
inline constexpr int32_t MAX_BLOCK_COMPONENTS = 7;
inline constexpr int32_t NUM_TONAL_BLOCKS = 16;  // 64-line blocks of a channel
inline constexpr int32_t MAX_TONAL_VALUES = 8;

struct GainBand {
  int32_t npoints;                      // 0..7
  int32_t location[MAX_GAIN_POINTS];    // 8-sample segment 0..31
  int32_t level_code[MAX_GAIN_POINTS];  // 0..15, level = code - 4
};

struct TonalComponent {
  int32_t position;  // first spectral line, 0..1023
  int32_t sf_index;  // 0..63
  int32_t values[MAX_TONAL_VALUES];
};

struct TonalGroup {
  int32_t wl;           // 2..7
  int32_t values_code;  // values per component = values_code + 1
  int32_t table_set;    // 0 or 1
  int32_t band_used[4];
  int32_t block_count[NUM_TONAL_BLOCKS];
  // Indices into ChannelState::tonal_components.
  int32_t block_components[NUM_TONAL_BLOCKS][MAX_BLOCK_COMPONENTS];
};

struct ChannelState {
  // Frame header.
  int32_t num_subbands;        // 1..32
  int32_t num_bands;           // 1..4
  int32_t tonal_table_mode;    // 0, 1 or 3
  int32_t spectral_table_set;  // 0 variable-length, 1 fixed-length

  GainBand gain[4];

  int32_t num_tonal_groups;
  TonalGroup tonal_groups[MAX_TONAL_GROUPS];
  int32_t num_tonal_components;
  TonalComponent tonal_components[MAX_TONAL_COMPONENTS];

  int32_t wl[32];
  int32_t sf_index[32];
  int32_t qspectrum[1024];

  // Joint stereo (channel 1 of a joint pair).
  int32_t joint_second;
  int32_t band_modes[4];
  int32_t prev_band_modes[4];
  int32_t weight_index;
  int32_t prev_weight_index;
  int32_t prev_num_bands;

  // Layout and bookkeeping.
  int32_t channel_bytes;
  int32_t used_bytes;
  ChannelState* prev;
  ChannelState* spare;
  CodecConfig* config;

  // Decoder: 1 when the frame this record holds was rejected.
  int32_t rejected;
};

// Clears the per-frame gain and tonal data of a record about to hold a new frame.
void reset_frame_record(ChannelState* record);

// A channel that codes nothing: one band without gain points, no tonal
// groups, one subband of word length 0, neutral joint parameters. The
// encoder's minimal frame and the decoder's frame without data.
void build_minimal_frame(ChannelState* record);

// The record swap of the decoder: the spare record becomes current, linked to
// the old one and carrying its joint parameters forward. Returns the new record.
ChannelState* rotate_decoder_record(CodecConfig* config, int32_t channel);

// 1 exactly when the record is channel 1 of a joint pair.
int32_t joint_second_of(const CodecConfig* config, int32_t channel);

}  // namespace quartet
