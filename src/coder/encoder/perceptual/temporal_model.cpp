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

struct Attack {
  int32_t segment = -1;  // -1: none
  float ratio = 0.0f;    // its energy over the largest of the 8 segments before it
};

// Every attack of the region in the current block (or at the start of the
// look-ahead), -1 where a segment is none.
void region_attacks(const float* energy, Attack* out) {
  for (int32_t s = SEGMENTS_PER_BLOCK + 1; s <= WINDOW_SEGMENTS; ++s) {
    Attack& a = out[s - SEGMENTS_PER_BLOCK - 1];
    a = {};
    if (energy[s] < AUDIBLE_ENERGY) continue;
    float before = 0.0f;
    for (int32_t k = std::max(0, s - 8); k < s; ++k) before = std::max(before, energy[k]);
    const float ratio = energy[s] / std::max(before, 1.0f);
    if (ratio > ATTACK_RATIO) a = {s, ratio};
  }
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

// The attacks of the band's regions in time order, the largest ratio where
// regions share a segment; returns how many, and the one of the largest ratio.
int32_t band_attacks(const ChannelEnvelope* env, int32_t band, Attack* out, Attack* strongest) {
  Attack per_region[SEGMENTS_PER_BLOCK];
  Attack merged[SEGMENTS_PER_BLOCK];
  for (int32_t r = first_region(band); r <= last_region(band); ++r) {
    region_attacks(env->energy[r], per_region);
    for (int32_t i = 0; i < SEGMENTS_PER_BLOCK; ++i) {
      if (r == first_region(band) || per_region[i].ratio > merged[i].ratio)
        merged[i] = per_region[i];
    }
  }
  int32_t n = 0;
  *strongest = {};
  for (const Attack& a : merged) {
    if (a.segment < 0) continue;
    out[n++] = a;
    if (a.ratio > strongest->ratio) *strongest = a;
  }
  return n;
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
                     float ratio, int32_t margin, int32_t ceiling_onset, int32_t already) {
  int32_t prev_e[WINDOW_SEGMENTS];
  const GainBand none{};
  window_exponents(prev, none, prev_e);
  float before = 0.0f;
  for (int32_t s = 0; s < onset; ++s) {
    const float lift = s < WINDOW_SEGMENTS ? power_of_two(prev_e[s]) : 1.0f;
    before = std::max(before, env->peak[band][s] * lift);
  }
  float after = 0.0f;
  for (int32_t s = ceiling_onset; s < std::min(ceiling_onset + 8, ENVELOPE_SEGMENTS); ++s) {
    after = std::max(after, env->peak[band][s]);
  }
  int32_t raise = static_cast<int32_t>(0.5f * std::log2(ratio)) + margin;
  if (before > 0.0f) {
    raise =
        std::min(raise, static_cast<int32_t>(std::floor(std::log2(raise_ceiling(after) / before))) -
                            already);
  }
  return std::min(raise, MAX_RAISE - already);
}

void add_point(GainBand* g, int32_t location, int32_t level) {
  g->location[g->npoints] = location;
  g->level_code[g->npoints] = level + LEVEL_CODE_OFFSET;
  ++g->npoints;
}

}  // namespace

namespace {

// A band's gain data for an attack at `onset` (none: -1), with a further
// point before `lead` (none: -1) that lowers what lies before the lead-in too.
GainBand band_gain(const ChannelEnvelope* env, const GainBand& prev, int32_t band, int32_t margin,
                   const Attack& a, const Attack& lead) {
  GainBand g{};
  const int32_t onset = a.segment;
  const int32_t raise =
      onset >= 0 ? attack_raise(env, prev, band, onset, a.ratio, margin, onset, 0) : 0;
  const int32_t loud_from = raise >= 1 ? onset : 0;
  int32_t fall = 0;
  const int32_t decay = find_decay(env, band, loud_from, &fall);
  const int32_t end_level = decay >= 0 ? -fall : 0;
  const int32_t lead_raise =
      lead.segment >= 0 && raise >= 1
          ? attack_raise(env, prev, band, lead.segment, lead.ratio, margin, onset, raise)
          : 0;
  if (lead_raise >= 1)
    add_point(&g, lead.segment - 1 - SEGMENTS_PER_BLOCK, raise + lead_raise + end_level);
  if (raise >= 1) add_point(&g, onset - 1 - SEGMENTS_PER_BLOCK, raise + end_level);
  if (decay >= 0) add_point(&g, decay - SEGMENTS_PER_BLOCK, end_level);
  return g;
}

// How well gain data serve a band: first the product of its regions' temporal
// factors (the noise the frame may carry), then, where that is the same, how
// much of the window hides a steady frame's noise.
struct GainScore {
  float factor = 0.0f;
  float hidden = 0.0f;
  bool better_than(const GainScore& o) const {
    return factor > o.factor || (factor == o.factor && hidden > o.hidden);
  }
};

GainScore band_score(const float masked[TEMPORAL_REGIONS][ENVELOPE_SEGMENTS], const float* mean,
                     const GainBand& prev, const GainBand& g, int32_t band,
                     const TemporalTables* t) {
  int32_t e[WINDOW_SEGMENTS];
  window_exponents(prev, g, e);
  float heard[WINDOW_SEGMENTS];
  for (int32_t s = 0; s < WINDOW_SEGMENTS; ++s)
    heard[s] = t->noise_share[s] * power_of_two(-2 * e[s]);
  GainScore score{1.0f, 0.0f};
  for (int32_t r = first_region(band); r <= last_region(band); ++r) {
    if (mean[r] < AUDIBLE_ENERGY) continue;
    float factor = MAX_FACTOR;
    for (int32_t s = 0; s < WINDOW_SEGMENTS; ++s) {
      const float q = masked[r][s] / (heard[s] * mean[r]);
      factor = std::min(factor, q);
      score.hidden += std::min(q, 1.0f);
    }
    score.factor *= std::max(factor, 1e-4f);
  }
  return score;
}

void region_means(const ChannelEnvelope* env, const TemporalTables* t, float* mean) {
  for (int32_t r = 0; r < TEMPORAL_REGIONS; ++r) {
    float weighted = 0.0f;
    float weights = 0.0f;
    for (int32_t s = 0; s < WINDOW_SEGMENTS; ++s) {
      weighted += env->energy[r][s] * t->analysis_weight[s];
      weights += t->analysis_weight[s];
    }
    mean[r] = weighted / weights;
  }
}

}  // namespace

void choose_gain_points(const ChannelEnvelope* env, const GainBand* prev, int32_t margin,
                        const TemporalTables* t, GainBand* cur) {
  float masked[TEMPORAL_REGIONS][ENVELOPE_SEGMENTS];
  float mean[TEMPORAL_REGIONS];
  masked_envelopes(env->energy, masked);
  region_means(env, t, mean);
  const Attack none;
  for (int32_t b = 0; b < 4; ++b) {
    Attack attacks[SEGMENTS_PER_BLOCK];
    Attack strongest;
    const int32_t n = band_attacks(env, b, attacks, &strongest);
    // The attack of the largest jump first: another must serve strictly better.
    cur[b] = band_gain(env, prev[b], b, margin, strongest, none);
    if (n == 0) continue;
    GainScore best = band_score(masked, mean, prev[b], cur[b], b, t);
    // Each attack alone, and with a further point before the largest jump
    // ahead of it: a faint lead-in after silence is lowered with the silence,
    // by what the loud attack after it needs. A lead-in in the segment just
    // before the attack is the same stroke's rising edge, not a lead-in.
    Attack lead;
    for (int32_t i = 0; i < n; ++i) {
      const Attack& a = attacks[i];
      for (const Attack& l : {none, lead}) {
        if (l.segment >= a.segment - 1 && l.segment >= 0) continue;
        const GainBand g = band_gain(env, prev[b], b, margin, a, l);
        const GainScore score = band_score(masked, mean, prev[b], g, b, t);
        if (score.better_than(best)) {
          best = score;
          cur[b] = g;
        }
      }
      if (a.ratio > lead.ratio) lead = a;
    }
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
