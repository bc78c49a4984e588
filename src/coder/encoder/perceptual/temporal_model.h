// The time side of the hearing model: energy envelopes of each channel's band
// signals in 8-sample segments, the gain points against pre-echo, and how much
// of a frame's noise the quietest moment of its window can hide.
#pragma once

#include <cstdint>

#include "channel_state.h"

namespace quartet {

inline constexpr int32_t SEGMENTS_PER_BLOCK = 32;
inline constexpr int32_t ENVELOPE_SEGMENTS = 3 * SEGMENTS_PER_BLOCK;  // window and look-ahead
inline constexpr int32_t WINDOW_SEGMENTS = 2 * SEGMENTS_PER_BLOCK;
// Band 0 is watched below 1.2 kHz, from there to 3.1 kHz and above, since a
// sustained sound lower down hides attacks higher up; bands 1 to 3 as they are.
inline constexpr int32_t BAND0_SPLITS = 2;
inline constexpr int32_t REGION_SPLIT_SUBBAND[BAND0_SPLITS] = {7, 13};  // from 1.2 and 3.1 kHz
inline constexpr int32_t TEMPORAL_REGIONS = BAND0_SPLITS + 4;

struct HighPass {
  float b[3];
  float a[2];
};

struct TemporalTables {
  HighPass high_pass[BAND0_SPLITS];        // band 0, at each split
  float analysis_weight[WINDOW_SEGMENTS];  // energy weight of the forward window
  float noise_share[WINDOW_SEGMENTS];      // energy of the synthesis window
};

struct ChannelEnvelope {
  float energy[TEMPORAL_REGIONS][ENVELOPE_SEGMENTS];
  float peak[4][ENVELOPE_SEGMENTS];     // largest magnitude per band and segment
  float filter_state[BAND0_SPLITS][2];  // band 0 high-pass memories
};

void build_temporal_tables(TemporalTables* tables);

// The region of the time envelope that a subband belongs to.
int32_t temporal_region_of_subband(int32_t subband);

// bands[k]: band k's oldest block, followed by the current and newest blocks.
// Moves the envelope one block older and measures the newest block.
void update_envelope(ChannelEnvelope* env, const float* const bands[4],
                     const TemporalTables* tables);

// Gain points of the current block of each band: where an attack follows a
// quiet stretch, everything before it is raised so that the decoder lowers the
// noise there with it. Never raises a segment past twice the attack's peak.
// `margin` octaves beyond making up for the jump leave noise to spare. Of the
// block's attacks (each alone, or with a second point before a faint lead-in
// ahead of it) it takes the one whose gain data let the frame carry the most
// noise under the temporal masking.
void choose_gain_points(const ChannelEnvelope* env, const GainBand* prev, int32_t margin,
                        const TemporalTables* tables, GainBand* cur);

// Per band and window segment, the share of a steady frame's noise that the
// segment carries once the decoder's gain curves have scaled it by 2^-2E.
struct HeardNoise {
  float share[4][WINDOW_SEGMENTS];
};

// The heard noise of the four bands under their previous and current gain data.
void heard_noise(const GainBand* prev, const GainBand* cur, const TemporalTables* tables,
                 HeardNoise* heard);

// Per region: the noise the frame may carry relative to a steady signal of the
// same spectrum, given the gain curves (1 for a steady signal; small when a
// quiet stretch in the window would hear the noise).
void temporal_factors(const ChannelEnvelope* env, const HeardNoise* heard,
                      const TemporalTables* tables, float* factors);

// How much the gain curves lift a band's noise in its loudest-heard stretch,
// as a factor on what a steady frame may carry: 1 without gain points.
float gain_noise_factor(const HeardNoise* heard, int32_t band);

}  // namespace quartet
