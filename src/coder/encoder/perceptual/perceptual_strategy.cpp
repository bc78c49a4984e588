// The perceptual strategy: decisions taken with a model of hearing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/joint_stereo.h"
#include "encoder/bit_count.h"
#include "encoder/encoder_channel.h"
#include "encoder/frame_writer.h"
#include "encoder/perceptual/noise_allocation.h"
#include "encoder/perceptual/perceptual_state.h"
#include "encoder/strategy.h"
#include "memory.h"
#include "result.h"
#include "tables.h"

namespace quartet {

namespace {

// A bin of white noise reads as the mean energy of one of its spectral lines.
constexpr float LINE_ENERGY_OF_NOISE = 0.00186264f;
// Rounding each of two channels up to whole bytes.
constexpr int32_t ROUNDING_BITS = 14;
struct WeightingTolerance {
  int32_t key;  // up to this rate
  float missed_share;
};
constexpr WeightingTolerance WEIGHTING_TOLERANCES[] = {
    {47, 0.6f}, {66, 0.5f}, {132, 0.3f}, {176, 0.1f}};

struct WideBand {
  int32_t key;
  int32_t subbands;
};
constexpr WideBand WIDE_BANDS[] = {{33, 24}, {47, 26}, {66, 28}};
constexpr int32_t SMALLEST_MARGIN_FRAME = 96;  // frames up to this size raise without margin
// Threshold relative to energy assumed when choosing a band's matrix.
constexpr float MODE_CHOICE_SMR = 0.001f;
constexpr float MODE_SWITCH_BITS = 2.0f;
constexpr float SIDE_ALONE_SHARE = 0.5f;
// How loud the weighting's loss may be against the masking, and from which
// frame size that counts.
constexpr float AUDIBLE_MISS = 0.25f;
constexpr int32_t SMALLEST_AUDIBLE_FRAME = 192;
// Noise under 2 kHz weighs this much more in the allocation (3 dB, falling
// to none at 5.5 kHz in log frequency): there the peers keep their noise some
// 6 dB further under the signal than the masking model asks, and the grade
// follows them. Found on all clips: 3 dB gained 0.03 ODG at 66 and 132 kbit/s
// alone and 0.04 and 0.03 with the lost-energy weight; 5 dB gained more at 66
// but slightly less at 292; alone, 6 dB gained less and 10 dB lost at 132.
constexpr double LOW_BAND_EMPHASIS_DB = 3.0;
// Frames above this size (188 kbit/s) keep the model's own balance: there
// the emphasis cost the music clips up to 0.13 ODG at 210 and 264 kbit/s.
constexpr int32_t LARGEST_EMPHASIS_FRAME = 560;
constexpr double EMPHASIS_FULL_HZ = 2000.0;
constexpr double EMPHASIS_NONE_HZ = 5500.0;

// Joint coding serves every rate: the frame is divided between the two
// channels as the signal asks, so a near-mono frame costs little for the second.
int32_t perceptual_default_mode(int32_t, int32_t) { return MODE_JOINT; }

// Low rates keep more of the band than the reference does: a coarsely coded
// treble costs less audible noise than none, and at 66 kbit/s the band then
// also covers the mirror images of the content under 11 kHz.
void widen_low_rate_band(CodecConfig* config) {
  for (const WideBand& wide : WIDE_BANDS) {
    if (rate_key_of(config) != wide.key) continue;
    EncoderChannel* e = config->encoder_channels[0];
    if (e == nullptr || e->max_subbands >= wide.subbands) continue;
    e->max_subbands = wide.subbands;
    e->max_bands = (config->subband_start[wide.subbands] + 255) / 256;
  }
}

// Content just under the top of a QMF band returns with a mirror image above
// it, which only the band above cancels. A band limit at the top of a QMF band
// therefore takes in the first subband above: the allocation codes there what
// the image would leave audible, and often nothing else.
void reach_into_band_above(CodecConfig* config) {
  for (EncoderChannel* e : config->encoder_channels) {
    if (e == nullptr || e->max_subbands >= NUM_SUBBANDS) continue;
    if (config->subband_start[e->max_subbands] % BAND_SAMPLES != 0) continue;
    e->max_subbands += 1;
    e->max_bands = std::min(NUM_QMF_BANDS, e->max_bands + 1);
  }
}

// The factor on a subband's noise weight from LOW_BAND_EMPHASIS_DB.
float low_band_emphasis(const CodecConfig* config, int32_t j) {
  if (config->frame_bytes > LARGEST_EMPHASIS_FRAME) return 1.0f;
  const double hz = 0.5 * (config->subband_start[j] + config->subband_start[j + 1]) * MODEL_LINE_HZ;
  const double share = std::clamp(
      std::log(EMPHASIS_NONE_HZ / hz) / std::log(EMPHASIS_NONE_HZ / EMPHASIS_FULL_HZ), 0.0, 1.0);
  return static_cast<float>(std::pow(10.0, share * LOW_BAND_EMPHASIS_DB / 10.0));
}

int32_t init_perceptual_state(CodecConfig* config) {
  PerceptualState* s = mem_new_zeroed<PerceptualState>();
  if (s == nullptr) return RC_FAIL;
  config->perceptual = s;
  build_fft_tables(&s->fft, LINE_ENERGY_OF_NOISE);
  build_masking_tables(&s->masking);
  build_image_tables(&s->images);
  build_temporal_tables(&s->temporal);
  build_quantiser_tables(config, &s->quantiser);
  for (int32_t j = 0; j < NUM_SUBBANDS; ++j) {
    s->subband_weight[j] = subband_bark_width(config, j) * low_band_emphasis(config, j);
  }
  s->side_bands = 4;
  s->next_side_bands = 4;
  widen_low_rate_band(config);
  reach_into_band_above(config);
  if (config->stereo_mode == MODE_JOINT) {
    // The second channel may code as wide a band as the first, every band.
    EncoderChannel* e = config->encoder_channels[1];
    if (e != nullptr) {
      e->max_subbands = config->encoder_channels[0]->max_subbands;
      e->max_bands = 4;
    }
  }
  return 0;
}

void free_perceptual_state(CodecConfig* config) {
  mem_free(config->perceptual);
  config->perceptual = nullptr;
}

void observe(CodecConfig* config, const float* const inputs[2]) {
  PerceptualState* s = config->perceptual;
  for (int32_t ch = 0; ch < 2; ++ch) {
    float* h = s->history[ch];
    std::memmove(h, h + 1024, sizeof(float) * (MODEL_HISTORY - 1024));
    std::memcpy(h + MODEL_HISTORY - 1024, inputs[ch], sizeof(float) * 1024);
  }
  const int32_t from = MODEL_HISTORY - WINDOW_FROM_END;
  power_spectrum(s->history[0] + from, &s->fft, s->power[0]);
  masking_threshold(s->power[0], &s->masking, s->threshold[0]);
  limit_mirror_images(&s->images, s->threshold[0]);
  if (std::memcmp(s->history[0], s->history[1], sizeof s->history[0]) == 0) {
    std::memcpy(s->threshold[1], s->threshold[0], sizeof s->threshold[0]);
    std::memcpy(s->power[1], s->power[0], sizeof s->power[0]);
    return;
  }
  power_spectrum(s->history[1] + from, &s->fft, s->power[1]);
  masking_threshold(s->power[1], &s->masking, s->threshold[1]);
  limit_mirror_images(&s->images, s->threshold[1]);
}

// Bits a signal of energy e needs to keep its noise under n, roughly.
float coding_cost(float e, float n) { return 0.5f * std::log2(1.0f + e / std::max(n, 1e-9f)); }

// Per band, the matrix whose noise reaches the outputs most cheaply under
// their thresholds, estimated from the newest block with a threshold that
// follows each output's own energy: sum and difference for material the two
// channels share; a dominant channel in the first coded channel with the other
// one alone in the second, so that the loud one's noise stays out of it.
int32_t cheapest_mode(const float* l, const float* r, int32_t current) {
  float el = 0.0f, er = 0.0f, em = 0.0f, es = 0.0f;
  for (int32_t i = 0; i < 256; ++i) {
    el += l[i] * l[i];
    er += r[i] * r[i];
    const float m = 0.5f * (l[i] + r[i]);
    const float d = 0.5f * (l[i] - r[i]);
    em += m * m;
    es += d * d;
  }
  if (el + er <= 0.0f) return current;
  const float tl = el * MODE_CHOICE_SMR + 1e-3f;
  const float tr = er * MODE_CHOICE_SMR + 1e-3f;
  const float tmin = std::min(tl, tr);
  float cost[4];
  cost[3] = coding_cost(em, 0.5f * tmin) + coding_cost(es, 0.5f * tmin);
  cost[1] = coding_cost(em, 0.2f * tl) + coding_cost(0.25f * er, 0.25f * std::min(tr, 0.2f * tl));
  cost[0] = coding_cost(em, 0.2f * tr) + coding_cost(0.25f * el, 0.25f * std::min(tl, 0.2f * tr));
  int32_t best = current == 2 ? 3 : current;
  for (int32_t mode : {3, 1, 0}) {
    // A change of matrix costs a transition; it must pay for it.
    if (cost[mode] + MODE_SWITCH_BITS < cost[best]) best = mode;
  }
  return best;
}

// How much of the two channels' energy the weighting of the first alone
// misses over bands from..3, with the weighting that their levels ask for.
float weighting_error(const float* const l[4], const float* const r[4], int32_t from,
                      int32_t* index) {
  float a = 0.0f, b = 0.0f;
  for (int32_t k = from; k < 4; ++k) {
    for (int32_t i = 0; i < 256; ++i) {
      a += std::fabs(l[k][i]);
      b += std::fabs(r[k][i]);
    }
  }
  weight_index_from_levels(a, b, index);
  const WeightPair w = weight_pair(*index);
  float missed = 0.0f, total = 0.0f;
  for (int32_t k = from; k < 4; ++k) {
    for (int32_t i = 0; i < 256; ++i) {
      const float m = 0.5f * (l[k][i] + r[k][i]);
      const float el = l[k][i] - w.w0 * m;
      const float er = r[k][i] - w.w1 * m;
      missed += el * el + er * er;
      total += l[k][i] * l[k][i] + r[k][i] * r[k][i];
    }
  }
  return total > 0.0f ? missed / total : 0.0f;
}

// The share of the energy the weighting may miss in the bands it rebuilds:
// low rates rather lose some of the stereo image than code the difference.
float weighting_tolerance(int32_t key) {
  for (const WeightingTolerance& t : WEIGHTING_TOLERANCES) {
    if (key <= t.key) return t.missed_share;
  }
  return 0.0f;
}

// Per QMF band, the sum over both inputs' lines of their signal-to-mask
// ratios. An error that follows the signal's spectrum at share m of its energy
// is heard in proportion to m times their mean.
void band_smr_sums(const PerceptualState* s, float* sums) {
  constexpr int32_t CHUNK = 8;  // partial sums side by side vectorise
  for (int32_t b = 0; b < 4; ++b) {
    float partial[CHUNK] = {};
    for (int32_t ch = 0; ch < 2; ++ch) {
      const float* p = s->power[ch] + BAND_SAMPLES * b;
      const float* t = s->threshold[ch] + BAND_SAMPLES * b;
      for (int32_t i = 0; i < BAND_SAMPLES; i += CHUNK) {
        for (int32_t k = 0; k < CHUNK; ++k) partial[k] += p[i + k] / t[i + k];
      }
    }
    sums[b] = 0.0f;
    for (float v : partial) sums[b] += v;
  }
}

void choose_joint(CodecConfig* config, const float* const blocks0[4],
                  const float* const blocks1[4]) {
  PerceptualState* s = config->perceptual;
  ChannelState* r1 = config->channel[1];
  JointChoice* next = &config->encoder_channels[1]->next_joint;
  const float tolerance = weighting_tolerance(rate_key_of(config));
  // Frames with bits to spare code the difference wherever its loss is heard.
  const bool audible = config->frame_bytes > SMALLEST_AUDIBLE_FRAME;
  float smr[4] = {};
  if (audible) band_smr_sums(s, smr);
  float smr_above = 0.0f;  // over bands from..3
  int32_t bands = 4;
  int32_t weight = 15;
  for (int32_t from = 3; from >= 1 && tolerance > 0.0f; --from) {
    int32_t index;
    const float missed = weighting_error(blocks0, blocks1, from, &index);
    smr_above += smr[from];
    const float mean_smr = smr_above / static_cast<float>(2 * BAND_SAMPLES * (4 - from));
    if (missed > tolerance || missed * mean_smr > AUDIBLE_MISS) break;
    bands = from;
    weight = index;
  }
  s->next_side_bands = bands;
  for (int32_t b = 0; b < 4; ++b) {
    // A band the weighting rebuilds is the plain sum of the pair.
    next->band_modes[b] = b < bands ? cheapest_mode(blocks0[b], blocks1[b], r1->band_modes[b]) : 3;
  }
  next->weight_index = weight;
}

// Octaves the stretch before an attack is raised beyond making up for the
// jump, so that the noise it carries lies well under the attack's masking.
// The smallest frames cannot afford the louder stretch.
int32_t attack_margin(int32_t frame_bytes) { return frame_bytes > SMALLEST_MARGIN_FRAME ? 1 : 0; }

int32_t detect(CodecConfig* config, int32_t ch, const float* const bands[4], const GainBand* prev,
               GainBand* cur) {
  PerceptualState* s = config->perceptual;
  update_envelope(&s->envelope[ch], bands, &s->temporal);
  choose_gain_points(&s->envelope[ch], prev, attack_margin(config->frame_bytes), &s->temporal, cur);
  // Bands the second channel leaves to the weighting carry no gain data.
  if (ch == 1 && config->stereo_mode == MODE_JOINT) {
    for (int32_t b = s->side_bands; b < 4; ++b) cur[b].npoints = 0;
  }
  HeardNoise heard;
  heard_noise(prev, cur, &s->temporal, &heard);
  temporal_factors(&s->envelope[ch], &heard, &s->temporal, s->factors[ch]);
  for (int32_t b = 0; b < 4; ++b) s->gain_factors[ch][b] = gain_noise_factor(&heard, b);
  return 0;
}

// The energy of each QMF band of both channels. The eight sums are serial
// chains; stepped side by side, they overlap.
void band_energies(float* const spectra[2], float energy[2][4]) {
  for (int32_t ch = 0; ch < 2; ++ch) {
    for (int32_t b = 0; b < 4; ++b) energy[ch][b] = 0.0f;
  }
  for (int32_t i = 0; i < 256; ++i) {
    for (int32_t ch = 0; ch < 2; ++ch) {
      for (int32_t b = 0; b < 4; ++b) {
        const float x = spectra[ch][256 * b + i];
        energy[ch][b] += x * x;
      }
    }
  }
}

// One band's noise allowance of both coded channels from the two outputs'
// thresholds, one loop per matrix so that each vectorises.
void band_allowance(const CodecConfig* config, int32_t band, int32_t mode, float side_share,
                    const float* side, const float* __restrict tl, const float* __restrict tr,
                    float* __restrict a0, float* __restrict a1) {
  if (mode == 0 || mode == 1) {
    // Mode 0: left = 2 side, right = 2 (mid - side); mode 1: left = 2 (mid +
    // side), right = -2 side. The output made of both carries the mid's noise.
    const float* __restrict both = mode == 0 ? tr : tl;
    const float* __restrict side_only = mode == 0 ? tl : tr;
    for (int32_t i = BAND_SAMPLES * band; i < BAND_SAMPLES * (band + 1); ++i) {
      a0[i] = 0.2f * both[i];
      a1[i] = std::min(side_only[i], 0.2f * both[i]) / 4.0f;
    }
    return;
  }
  for (int32_t j = band_first_subband(band); j < band_first_subband(band + 1); ++j) {
    const int32_t from = config->subband_start[j];
    const int32_t to = config->subband_start[j + 1];
    // A difference under half the outputs' threshold on its own needs no
    // coding: the two channels share the allowance evenly there instead of
    // the difference being held to a sliver.
    float side_energy = 0.0f;
    float threshold = 0.0f;
    for (int32_t i = from; i < to; ++i) {
      side_energy += side[i] * side[i];
      threshold += std::min(tl[i], tr[i]);
    }
    const float share = side_energy < SIDE_ALONE_SHARE * threshold ? SIDE_ALONE_SHARE : side_share;
    for (int32_t i = from; i < to; ++i) {
      const float t = std::min(tl[i], tr[i]);
      a0[i] = (1.0f - share) * t;
      a1[i] = share * t;
    }
  }
}

// The noise each coded channel may carry per line. A joint pair's noise
// reaches the outputs through the band's matrix, so the tighter of the two
// outputs' thresholds bounds both.
void allowed_noise(const CodecConfig* config, float* const spectra[2], float allowed[2][1024]) {
  const PerceptualState* s = config->perceptual;
  const float* tl = s->threshold[0];
  const float* tr = s->threshold[1];
  if (config->stereo_mode == MODE_JOINT) {
    float energy[2][4];
    band_energies(spectra, energy);
    for (int32_t b = 0; b < 4; ++b) {
      // A weak side signal needs little of the shared noise allowance.
      const float side = energy[1][b];
      const float mid = energy[0][b];
      const float side_share = side < 0.001f * mid ? 0.1f : (side < 0.1f * mid ? 0.3f : 0.5f);
      band_allowance(config, b, config->channel[1]->band_modes[b], side_share, spectra[1], tl, tr,
                     allowed[0], allowed[1]);
    }
  } else {
    std::memcpy(allowed[0], tl, sizeof allowed[0]);
    std::memcpy(allowed[1], tr, sizeof allowed[1]);
  }
  // Subband widths are multiples of 8: fixed inner loops vectorise. Time
  // masking narrows what a signal masks, not the threshold in quiet: under
  // it, with room to spare, only the gain curves' lift of the noise counts.
  constexpr int32_t CHUNK = 8;
  constexpr float QUIET_FLOOR = 0.25f;
  const float* quiet = s->masking.quiet;
  for (int32_t ch = 0; ch < 2; ++ch) {
    for (int32_t j = 0; j < 32; ++j) {
      const float f = s->factors[ch][temporal_region_of_subband(j)];
      const float g = s->gain_factors[ch][band_of_subband(j)];
      for (int32_t i = config->subband_start[j]; i < config->subband_start[j + 1]; i += CHUNK) {
        for (int32_t k = 0; k < CHUNK; ++k) {
          const float a = allowed[ch][i + k];
          allowed[ch][i + k] = std::max(a * f, g * std::min(a, QUIET_FLOOR * quiet[i + k]));
        }
      }
    }
  }
}

int32_t emit(CodecConfig* config, int32_t ch, int32_t bits, uint8_t* frame) {
  ChannelState* r = config->channel[ch];
  if (emit_channel(r, bits, frame) == RC_FAIL) return RC_FAIL;
  config->encoder_channels[ch]->spent_bits += r->used_bytes * 8;
  return 0;
}

int32_t code_channels(CodecConfig* config, float* const spectra[2], uint8_t* frame) {
  float allowed[2][1024];
  allowed_noise(config, spectra, allowed);
  PerceptualState* s = config->perceptual;
  ChannelPlan plans[2];
  for (int32_t ch = 0; ch < 2; ++ch) {
    ChannelState* r = config->channel[ch];
    plans[ch] = {
        r,       spectra[ch],       allowed[ch],  config->encoder_channels[ch]->max_subbands,
        r->prev, s->subband_weight, &s->quantiser};
  }
  if (config->stereo_mode == MODE_JOINT) {
    ChannelState* side = config->channel[1];
    side->num_bands = s->side_bands;
    plans[1].max_subbands =
        std::min(config->encoder_channels[1]->max_subbands, band_first_subband(s->side_bands));
    s->side_bands = s->next_side_bands;
  }
  int32_t bits[2];
  if (config->stereo_mode == MODE_JOINT) {
    if (allocate_noise(plans, 2, 8 * config->frame_bytes - ROUNDING_BITS, bits) == RC_FAIL) {
      return RC_FAIL;
    }
  } else {
    for (int32_t ch = 0; ch < 2; ++ch) {
      const int32_t budget = config->encoder_channels[ch]->budget_bits;
      if (allocate_noise(&plans[ch], 1, budget, &bits[ch]) == RC_FAIL) {
        return RC_FAIL;
      }
    }
  }
  for (int32_t ch = 0; ch < 2; ++ch) {
    if (emit(config, ch, bits[ch], frame) == RC_FAIL) return RC_FAIL;
  }
  return 0;
}

}  // namespace

const EncoderStrategy PERCEPTUAL_STRATEGY = {
    "perceptual",
    perceptual_default_mode,
    init_perceptual_state,
    free_perceptual_state,
    observe,
    choose_joint,
    detect,
    code_channels,
};

}  // namespace quartet
