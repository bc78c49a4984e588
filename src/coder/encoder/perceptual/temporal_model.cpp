#include "encoder/perceptual/temporal_model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "encoder/perceptual/fft.h"
#include "tables.h"

namespace quartet {

namespace {

constexpr int32_t SEGMENT = 8;  // band samples
constexpr int32_t BLOCK = 256;
constexpr float POST_MASKING_STEP = 0.79432823f;  // -1 dB per segment after a sound
constexpr float PRE_MASKING_STEP = 0.25118864f;   // -6 dB per segment before it
constexpr float ATTACK_RATIO = 8.0f;              // energy jump that counts as an attack
constexpr float AUDIBLE_ENERGY = 64.0f;           // below this a segment is silence
constexpr float QUIET_ENERGY = 16.0f;             // what a segment hides even in silence
constexpr int32_t MAX_RAISE = 10;                 // octaves
constexpr float MAX_FACTOR = 2.0f;
constexpr int32_t LEVEL_CODE_OFFSET = 4;

// 2^n, as exp2 gives it for a whole n, without the call. The gain curves'
// 4-bit level codes keep n far inside the range of normal floats.
float power_of_two(int32_t n) { return std::bit_cast<float>(static_cast<uint32_t>(n + 127) << 23); }

// Exponent of the decoder's gain 2^-E in each window segment, as the curve
// builds it from the previous and current points.
void window_exponents(const GainBand& prev, const GainBand& cur, int32_t* e) {
  for (int32_t s = 0; s < WINDOW_SEGMENTS; ++s) e[s] = 0;
  int32_t start = 0;
  for (int32_t i = 0; i < cur.npoints; ++i) {
    const int32_t end = cur.location[i] + SEGMENTS_PER_BLOCK;
    if (start > end) continue;
    for (int32_t s = start; s <= end; ++s) e[s] = cur.level_code[i] - LEVEL_CODE_OFFSET;
    start = end + 1;
  }
  start = 0;
  for (int32_t i = 0; i < prev.npoints; ++i) {
    const int32_t end = prev.location[i];
    if (start > end) continue;
    for (int32_t s = start; s <= end; ++s) e[s] += prev.level_code[i] - LEVEL_CODE_OFFSET;
    start = end + 1;
  }
}

// The envelope each region's own masking leaves, forwards and backwards in
// time. The regions' chains are independent; stepped side by side, they
// overlap instead of waiting on one another.
void masked_envelopes(const float energy[TEMPORAL_REGIONS][ENVELOPE_SEGMENTS],
                      float masked[TEMPORAL_REGIONS][ENVELOPE_SEGMENTS]) {
  float m[TEMPORAL_REGIONS] = {};
  for (int32_t s = 0; s < ENVELOPE_SEGMENTS; ++s) {
    for (int32_t r = 0; r < TEMPORAL_REGIONS; ++r) {
      m[r] = std::max(std::max(energy[r][s], QUIET_ENERGY), m[r] * POST_MASKING_STEP);
      masked[r][s] = m[r];
    }
  }
  for (int32_t s = ENVELOPE_SEGMENTS - 2; s >= 0; --s) {
    for (int32_t r = 0; r < TEMPORAL_REGIONS; ++r) {
      masked[r][s] = std::max(masked[r][s], masked[r][s + 1] * PRE_MASKING_STEP);
    }
  }
}

// The strongest attack of a region in the current block (or at the start of
// the look-ahead): its segment, or -1.
int32_t find_attack(const float* energy, float* ratio_out) {
  int32_t best = -1;
  float best_ratio = ATTACK_RATIO;
  for (int32_t s = SEGMENTS_PER_BLOCK + 1; s <= WINDOW_SEGMENTS; ++s) {
    if (energy[s] < AUDIBLE_ENERGY) continue;
    float before = 0.0f;
    for (int32_t k = std::max(0, s - 8); k < s; ++k) before = std::max(before, energy[k]);
    const float ratio = energy[s] / std::max(before, 1.0f);
    if (ratio > best_ratio) {
      best_ratio = ratio;
      best = s;
    }
  }
  *ratio_out = best_ratio;
  return best;
}

// The sample rate of each QMF band's signal.
constexpr double BAND_RATE = static_cast<double>(SAMPLE_RATE) / NUM_QMF_BANDS;

// Band 0 is regions 0 .. BAND0_SPLITS, every other band one region of its own.
constexpr int32_t first_region(int32_t band) { return band == 0 ? 0 : band + BAND0_SPLITS; }
constexpr int32_t last_region(int32_t band) { return band + BAND0_SPLITS; }
constexpr int32_t band_of_region(int32_t region) {
  return region <= BAND0_SPLITS ? 0 : region - BAND0_SPLITS;
}

// Second-order Butterworth high-pass at hz on band 0.
HighPass butterworth_high_pass(double hz) {
  const double k = std::tan(std::numbers::pi * hz / BAND_RATE);
  const double norm = 1.0 / (1.0 + std::sqrt(2.0) * k + k * k);
  HighPass f;
  f.b[0] = static_cast<float>(norm);
  f.b[1] = static_cast<float>(-2.0 * norm);
  f.b[2] = static_cast<float>(norm);
  f.a[0] = static_cast<float>(2.0 * (k * k - 1.0) * norm);
  f.a[1] = static_cast<float>((1.0 - std::sqrt(2.0) * k + k * k) * norm);
  return f;
}

}  // namespace

void build_temporal_tables(TemporalTables* t) {
  for (int32_t i = 0; i < BAND0_SPLITS; ++i) {
    t->high_pass[i] = butterworth_high_pass(SUBBAND_START[REGION_SPLIT_SUBBAND[i]] * MODEL_LINE_HZ);
  }
  const double pi = std::numbers::pi;
  for (int32_t s = 0; s < WINDOW_SEGMENTS; ++s) {
    const double w = std::sin(pi * (s + 0.5) / WINDOW_SEGMENTS);
    const double a = w * w;  // forward window
    const double other = std::cos(pi * (s + 0.5) / WINDOW_SEGMENTS);
    const double v = a / (a * a + other * other * other * other);
    t->analysis_weight[s] = static_cast<float>(a * a);
    t->noise_share[s] = static_cast<float>(std::min(1.0, v * v * 0.5 + 0.5 * a));
  }
}

int32_t temporal_region_of_subband(int32_t subband) {
  // Band 0 splits in three; every other QMF band is a region of its own.
  const int32_t band = band_of_subband(subband);
  if (band > 0) return first_region(band);
  int32_t region = 0;
  for (int32_t split : REGION_SPLIT_SUBBAND) region += subband >= split ? 1 : 0;
  return region;
}

void update_envelope(ChannelEnvelope* env, const float* const bands[4], const TemporalTables* t) {
  for (int32_t r = 0; r < TEMPORAL_REGIONS; ++r) {
    std::memmove(env->energy[r], env->energy[r] + SEGMENTS_PER_BLOCK,
                 sizeof(float) * WINDOW_SEGMENTS);
  }
  for (int32_t b = 0; b < 4; ++b) {
    std::memmove(env->peak[b], env->peak[b] + SEGMENTS_PER_BLOCK, sizeof(float) * WINDOW_SEGMENTS);
  }
  for (int32_t b = 0; b < 4; ++b) {
    const float* x = bands[b] + 2 * BLOCK;
    for (int32_t s = 0; s < SEGMENTS_PER_BLOCK; ++s) {
      float sum = 0.0f;
      float peak = 0.0f;
      for (int32_t i = 0; i < SEGMENT; ++i) {
        const float v = x[SEGMENT * s + i];
        sum += v * v;
        peak = std::max(peak, std::fabs(v));
      }
      const int32_t slot = WINDOW_SEGMENTS + s;
      env->peak[b][slot] = peak;
      env->energy[first_region(b)][slot] = sum;
    }
  }
  // Band 0's energy above each split, taken from the region below it. The
  // filters' chains are independent; stepped side by side, they overlap.
  const float* x = bands[0] + 2 * BLOCK;
  float z1[BAND0_SPLITS], z2[BAND0_SPLITS];
  for (int32_t k = 0; k < BAND0_SPLITS; ++k) {
    z1[k] = env->filter_state[k][0];
    z2[k] = env->filter_state[k][1];
  }
  for (int32_t s = 0; s < SEGMENTS_PER_BLOCK; ++s) {
    float high[BAND0_SPLITS] = {};
    for (int32_t i = 0; i < SEGMENT; ++i) {
      const float v = x[SEGMENT * s + i];
      for (int32_t k = 0; k < BAND0_SPLITS; ++k) {
        const HighPass& f = t->high_pass[k];
        // Transposed direct form II.
        const float y = f.b[0] * v + z1[k];
        z1[k] = f.b[1] * v - f.a[0] * y + z2[k];
        z2[k] = f.b[2] * v - f.a[1] * y;
        high[k] += y * y;
      }
    }
    const int32_t slot = WINDOW_SEGMENTS + s;
    for (int32_t k = 0; k < BAND0_SPLITS; ++k) {
      env->energy[k][slot] = std::max(0.0f, env->energy[k][slot] - high[k]);
      env->energy[k + 1][slot] = high[k];
    }
  }
  // Denormals and runaway values cannot build up in the filters.
  for (int32_t k = 0; k < BAND0_SPLITS; ++k) {
    env->filter_state[k][0] = std::fabs(z1[k]) < 1e-20f ? 0.0f : z1[k];
    env->filter_state[k][1] = std::fabs(z2[k]) < 1e-20f ? 0.0f : z2[k];
  }
}

namespace {

constexpr int32_t MAX_FALL = 4;  // octaves a loud stretch can be lowered
constexpr float RAISED_PEAK_LIMIT = 16384.0f;
constexpr int32_t MIN_TAIL_SEGMENTS = 12;

int32_t strongest_attack(const ChannelEnvelope* env, int32_t band, float* ratio) {
  int32_t onset = -1;
  *ratio = 0.0f;
  for (int32_t r = first_region(band); r <= last_region(band); ++r) {
    float region_ratio;
    const int32_t s = find_attack(env->energy[r], &region_ratio);
    if (s >= 0 && region_ratio > *ratio) {
      *ratio = region_ratio;
      onset = s;
    }
  }
  return onset;
}

float band_energy(const ChannelEnvelope* env, int32_t band, int32_t s) {
  float sum = 0.0f;
  for (int32_t r = first_region(band); r <= last_region(band); ++r) sum += env->energy[r][s];
  return sum;
}

// Where the current block falls quiet after a loud stretch for good: the first
// segment from which everything to the block's end lies 9 dB under the loud
// part, with the octaves the quiet end may be raised; -1 if none.
int32_t find_decay(const ChannelEnvelope* env, int32_t band, int32_t from, int32_t* fall) {
  float loud_before[WINDOW_SEGMENTS + 1];  // largest energy of segments from .. s - 1
  float loud = 0.0f;
  for (int32_t s = from; s < WINDOW_SEGMENTS; ++s) {
    loud_before[s] = loud;
    loud = std::max(loud, band_energy(env, band, s));
  }
  float tail = 0.0f;
  int32_t found = -1;
  float found_loud = 0.0f;
  float found_tail = 0.0f;
  for (int32_t s = WINDOW_SEGMENTS - 1; s > std::max(from, SEGMENTS_PER_BLOCK); --s) {
    tail = std::max(tail, band_energy(env, band, s));
    // A quiet end shorter than a low period may be a trough of the waveform.
    if (s > WINDOW_SEGMENTS - MIN_TAIL_SEGMENTS) continue;
    const float before = loud_before[s];
    if (before >= AUDIBLE_ENERGY && before > ATTACK_RATIO * std::max(tail, QUIET_ENERGY)) {
      found = s;
      found_loud = before;
      found_tail = std::max(tail, QUIET_ENERGY);
    }
  }
  if (found < 0) return -1;
  *fall = std::min(MAX_FALL, static_cast<int32_t>(0.5f * std::log2(found_loud / found_tail)));
  return *fall >= 1 ? found : -1;
}

// How loud the raised stretch may become: up to twice the attack's peak, for
// a margin of noise under it, but never past what the scale factors hold
// with room to spare, unless the attack itself is that loud.
float raise_ceiling(float attack_peak) {
  return std::min(2.0f * attack_peak, std::max(attack_peak, RAISED_PEAK_LIMIT));
}

// Octaves everything before the onset may be raised: enough to make up for
// the jump, never lifting anything far above the attack's own peak.
int32_t attack_raise(const ChannelEnvelope* env, const GainBand& prev, int32_t band, int32_t onset,
                     float ratio, int32_t margin) {
  int32_t prev_e[WINDOW_SEGMENTS];
  const GainBand none{};
  window_exponents(prev, none, prev_e);
  float before = 0.0f;
  for (int32_t s = 0; s < onset; ++s) {
    const float lift = s < WINDOW_SEGMENTS ? power_of_two(prev_e[s]) : 1.0f;
    before = std::max(before, env->peak[band][s] * lift);
  }
  float after = 0.0f;
  for (int32_t s = onset; s < std::min(onset + 8, ENVELOPE_SEGMENTS); ++s) {
    after = std::max(after, env->peak[band][s]);
  }
  int32_t raise = static_cast<int32_t>(0.5f * std::log2(ratio)) + margin;
  if (before > 0.0f) {
    raise =
        std::min(raise, static_cast<int32_t>(std::floor(std::log2(raise_ceiling(after) / before))));
  }
  return std::min(raise, MAX_RAISE);
}

void add_point(GainBand* g, int32_t location, int32_t level) {
  g->location[g->npoints] = location;
  g->level_code[g->npoints] = level + LEVEL_CODE_OFFSET;
  ++g->npoints;
}

}  // namespace

void choose_gain_points(const ChannelEnvelope* env, const GainBand* prev, int32_t margin,
                        GainBand* cur) {
  for (int32_t b = 0; b < 4; ++b) {
    GainBand* g = &cur[b];
    g->npoints = 0;
    float ratio = 0.0f;
    const int32_t onset = strongest_attack(env, b, &ratio);
    const int32_t raise = onset >= 0 ? attack_raise(env, prev[b], b, onset, ratio, margin) : 0;
    const int32_t loud_from = raise >= 1 ? onset : 0;
    int32_t fall = 0;
    const int32_t decay = find_decay(env, b, loud_from, &fall);
    const int32_t end_level = decay >= 0 ? -fall : 0;
    if (raise >= 1) add_point(g, onset - 1 - SEGMENTS_PER_BLOCK, raise + end_level);
    if (decay >= 0) add_point(g, decay - SEGMENTS_PER_BLOCK, end_level);
  }
}

void heard_noise(const GainBand* prev, const GainBand* cur, const TemporalTables* t,
                 HeardNoise* heard) {
  for (int32_t b = 0; b < 4; ++b) {
    int32_t e[WINDOW_SEGMENTS];
    window_exponents(prev[b], cur[b], e);
    for (int32_t s = 0; s < WINDOW_SEGMENTS; ++s)
      heard->share[b][s] = t->noise_share[s] * power_of_two(-2 * e[s]);
  }
}

void temporal_factors(const ChannelEnvelope* env, const HeardNoise* heard, const TemporalTables* t,
                      float* factors) {
  float masked[TEMPORAL_REGIONS][ENVELOPE_SEGMENTS];
  masked_envelopes(env->energy, masked);
  for (int32_t r = 0; r < TEMPORAL_REGIONS; ++r) {
    const float* band_heard = heard->share[band_of_region(r)];
    float weighted = 0.0f;
    float weights = 0.0f;
    for (int32_t s = 0; s < WINDOW_SEGMENTS; ++s) {
      weighted += env->energy[r][s] * t->analysis_weight[s];
      weights += t->analysis_weight[s];
    }
    const float mean = weighted / weights;
    if (mean < AUDIBLE_ENERGY) {
      factors[r] = 1.0f;
      continue;
    }
    // The quotients side by side vectorise; the minimum follows them.
    float quotient[WINDOW_SEGMENTS];
    for (int32_t s = 0; s < WINDOW_SEGMENTS; ++s)
      quotient[s] = masked[r][s] / (band_heard[s] * mean);
    float factor = MAX_FACTOR;
    for (float v : quotient) factor = std::min(factor, v);
    factors[r] = std::max(factor, 1e-4f);
  }
}

float gain_noise_factor(const HeardNoise* heard, int32_t band) {
  float loudest = 0.0f;
  for (float v : heard->share[band]) loudest = std::max(loudest, v);
  return loudest > 1.0f ? 1.0f / loudest : 1.0f;
}

}  // namespace quartet
