#include "encoder/reference/transient_detection.h"

#include <cmath>

#include "kernel_table.h"
#include "result.h"
#include "tables.h"

namespace quartet {

namespace {

// The thresholds below are the reference encoder's own. How they were first
// chosen is not recorded; they stay because the exported functions' frames
// must stay byte for byte what they are. Each comment says what it trades.

constexpr int32_t BLOCK = BAND_SAMPLES;
constexpr int32_t SUB_BLOCK = 8;    // a gain segment
constexpr int32_t PEAKS = 64;       // sub-blocks of the current and look-ahead blocks
constexpr int32_t SEGMENTS = 32;    // of the current block
constexpr int32_t GROUP_PEAKS = 4;  // sub-blocks of one group of the decay scan
constexpr int32_t GROUPS = PEAKS / GROUP_PEAKS;
constexpr int32_t MAX_EVENTS = MAX_GAIN_POINTS;  // attacks and decays together
// A peak at or below 10 starts nothing: the gain points (9 bits each) are kept
// for transients that are heard, not for noise a few steps above silence.
constexpr float EVENT_FLOOR = 10.0f;
// An event is a jump of more than twice (an octave) against the running peak:
// a lower ratio would spend points on ordinary movement of the envelope.
constexpr float EVENT_RATIO = 2.0f;
// Against a running peak of 4 or less the ratio is taken from 4: a rise out of
// silence gets the octaves it has above that, not an unbounded count.
constexpr float QUIET_PEAK = 4.0f;
// The most octaves all attacks of a band may add up to, and the decays, and
// how far the cumulated attacks may rise above the level after the last
// decay: they keep every level within the gain codes (-4..10) and so bound
// how far a quiet stretch is raised before the transform.
constexpr int32_t ATTACK_LIMIT = 10;
constexpr int32_t DECAY_LIMIT = 4;
constexpr int32_t ATTACK_CAP = 11;
// Band 0 follows a strong attack of band 1 (a spread of 2 levels or more)
// with one point of level 1, which doubles what comes before it: only where
// band 0 stays within half of full scale, so that the doubled part stays
// within full scale.
constexpr int32_t LOW_BAND_SPREAD = 2;
constexpr float LOUD_SAMPLE = 16384.0f;
constexpr int32_t LOW_BAND_CODE = 5;  // level value 1
constexpr int32_t LEVEL_CODE_OFFSET = 4;

struct Event {
  int32_t location;
  int32_t level;
};

struct Events {
  Event attack[MAX_EVENTS];  // increasing location
  int32_t attacks;
  Event decay[MAX_EVENTS];  // decreasing location
  int32_t decays;
};

// Octaves of a rise or fall, rounded; evaluated only for detected events.
int32_t octaves(float ratio) {
  if (!(ratio > 1e-20f)) ratio = 1e-20f;
  return static_cast<int32_t>(
      std::trunc(std::log10(static_cast<double>(ratio)) / std::log10(2.0) + 0.5));
}

float ratio_against(float loud, float quiet) {
  return quiet > QUIET_PEAK ? loud / quiet : loud * (1.0f / QUIET_PEAK);
}

// Keeps the level within what is left of the cap and books it.
int32_t capped_level(float ratio, int32_t* sum, int32_t cap) {
  int32_t level = octaves(ratio);
  if (level < 0) return 0;
  if (level + *sum > cap) level = cap - *sum;
  *sum += level;
  return level;
}

int32_t largest_previous_level(const GainBand* prev) {
  int32_t m = 0;
  for (int32_t k = 0; k < prev->npoints; ++k) {
    const int32_t v = prev->level_code[k] - LEVEL_CODE_OFFSET;
    if (v > m) m = v;
  }
  return m;
}

// Returns the attack sum including the previous frame's largest level.
int32_t scan_attacks(const float* peaks, float start_peak, int32_t sum, Events* ev) {
  float r = start_peak;
  for (int32_t j = 0; j < SEGMENTS && ev->attacks < MAX_EVENTS; ++j) {
    if (peaks[j] > r) r = peaks[j];
    const float next = peaks[j + 1];
    if (next > EVENT_FLOOR && EVENT_RATIO * r < next) {
      ev->attack[ev->attacks++] = {j, capped_level(ratio_against(next, r), &sum, ATTACK_LIMIT)};
    }
  }
  return sum;
}

void scan_decays(const float* peaks, float tail_peak, int32_t cap, Events* ev) {
  float group[GROUPS];
  for (int32_t g = 0; g < GROUPS; ++g) {
    float m = 0.0f;
    for (int32_t i = 0; i < GROUP_PEAKS; ++i) {
      m = peaks[GROUP_PEAKS * g + i] > m ? peaks[GROUP_PEAKS * g + i] : m;
    }
    group[g] = m;
  }
  float r = peaks[PEAKS - 1];
  for (int32_t g = GROUPS / 2; g < GROUPS; ++g) r = group[g] > r ? group[g] : r;
  int32_t sum = 0;
  for (int32_t g = GROUPS / 2 - 1; g >= 0 && ev->attacks + ev->decays < MAX_EVENTS; --g) {
    if (group[g] > r) r = group[g];
    const float v = g > 0 ? group[g - 1] : tail_peak;
    if (v > EVENT_FLOOR && EVENT_RATIO * r < v) {
      const int32_t location = g > 0 ? GROUP_PEAKS * g : 1;
      ev->decay[ev->decays++] = {location, capped_level(ratio_against(v, r), &sum, cap)};
    }
  }
}

// Decays cumulate from the earliest on (capped at 4), attacks from the latest
// back (capped at 11 above the final decay level).
void cumulate(Events* ev) {
  int32_t level = 0;
  for (int32_t i = ev->decays - 1; i >= 0; --i) {
    level += ev->decay[i].level;
    if (level > DECAY_LIMIT) level = DECAY_LIMIT;
    ev->decay[i].level = level;
  }
  const int32_t final_level = ev->decays > 0 ? ev->decay[0].level : 0;
  int32_t above = 0;
  for (int32_t i = ev->attacks - 1; i >= 0; --i) {
    above += ev->attack[i].level;
    if (above > ATTACK_CAP + final_level) above = ATTACK_CAP + final_level;
    ev->attack[i].level = above;
  }
}

void level_map(const Events& ev, int32_t* lvl) {
  for (int32_t p = 0; p <= SEGMENTS; ++p) lvl[p] = 0;
  int32_t s = 0;
  for (int32_t i = 0; i < ev.attacks; ++i) {
    const int32_t loc = ev.attack[i].location;
    if (loc < s) continue;
    for (int32_t p = s; p <= loc; ++p) lvl[p] += ev.attack[i].level;
    s = loc + 1;
  }
  int32_t t = SEGMENTS;
  for (int32_t i = 0; i < ev.decays; ++i) {
    const int32_t loc = ev.decay[i].location;
    if (loc > t) continue;
    for (int32_t p = loc; p <= t; ++p) lvl[p] += ev.decay[i].level;
    t = loc - 1;
  }
}

// Points where the level changes, relative to the level after the block. 0 or RC_FAIL.
int32_t points_from_levels(const int32_t* lvl, GainBand* cur) {
  int32_t location[SEGMENTS];
  int32_t value[SEGMENTS];
  int32_t n = 0;
  for (int32_t p = 0; p < SEGMENTS; ++p) {
    if (lvl[p] == lvl[p + 1]) continue;
    location[n] = p;
    value[n] = lvl[p] - lvl[SEGMENTS];
    ++n;
  }
  while (n > 0 && value[n - 1] == 0) --n;
  if (n > MAX_GAIN_POINTS) return RC_FAIL;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t code = gain_code_of(value[k]);
    if (code == RC_FAIL) return RC_FAIL;
    cur->location[k] = location[k];
    cur->level_code[k] = code;
  }
  cur->npoints = n;
  return 0;
}

// The largest level code among the points up to the lowest one, minus that lowest code.
int32_t spread_of(const GainBand& band) {
  if (band.npoints == 0) return 0;
  int32_t lowest = LEVEL_CODE_OFFSET;
  int32_t at = 0;
  for (int32_t k = 0; k < band.npoints; ++k) {
    if (band.level_code[k] < lowest) {
      lowest = band.level_code[k];
      at = k;
    }
  }
  int32_t highest = 0;
  for (int32_t k = 0; k <= at; ++k)
    highest = band.level_code[k] > highest ? band.level_code[k] : highest;
  return highest - lowest;
}

}  // namespace

int32_t detect_band_transients(const float* band, int32_t length, const GainBand* prev,
                               float prev_peak, GainBand* cur, float* block_peak) {
  (void)length;  // always the current block and the look-ahead
  const MaxMagnitudeKernel max_magnitude_kernel = kernels().max_magnitude_kernel;
  float peaks[PEAKS];
  for (int32_t m = 0; m < PEAKS; ++m) {
    peaks[m] = max_magnitude_kernel(band + BLOCK + SUB_BLOCK * m, SUB_BLOCK);
  }
  // The last group of the block before.
  const float tail_peak =
      max_magnitude_kernel(band + BLOCK - GROUP_PEAKS * SUB_BLOCK, GROUP_PEAKS * SUB_BLOCK);

  Events ev{};
  const int32_t attack_sum = scan_attacks(peaks, prev_peak, largest_previous_level(prev), &ev);
  const int32_t decay_cap = attack_sum < DECAY_LIMIT ? attack_sum : DECAY_LIMIT;
  if ((ev.attacks > 0 || prev->npoints > 0) && ev.attacks < MAX_EVENTS) {
    scan_decays(peaks, tail_peak, decay_cap, &ev);
  }

  float peak = 0.0f;
  for (int32_t m = 0; m < SEGMENTS; ++m) peak = peaks[m] > peak ? peaks[m] : peak;
  *block_peak = peak;

  cumulate(&ev);
  int32_t lvl[SEGMENTS + 1];
  level_map(ev, lvl);
  return points_from_levels(lvl, cur);
}

int32_t adjust_low_band(const float* const bands[4], int32_t num_bands, int32_t length,
                        const GainBand* prev, float prev_peak0, GainBand* cur) {
  (void)num_bands;
  (void)length;
  if (spread_of(cur[1]) < LOW_BAND_SPREAD || prev[0].npoints != 0 || cur[0].npoints != 0) {
    return 0;
  }
  const int32_t location = cur[1].location[0];
  if (prev_peak0 > LOUD_SAMPLE) return 0;
  if (kernels().max_magnitude_kernel(bands[0] + BLOCK, (location + 1) * SUB_BLOCK) > LOUD_SAMPLE)
    return 0;
  cur[0].npoints = 1;
  cur[0].location[0] = location;
  cur[0].level_code[0] = LOW_BAND_CODE;
  return 0;
}

int32_t detect_transients(const float* const bands[4], const GainBand* prev, const float* prev_peak,
                          GainBand* cur, float* block_peak) {
  for (int32_t b = 0; b < 4; ++b) {
    if (detect_band_transients(bands[b], TRANSIENT_SPAN, &prev[b], prev_peak[b], &cur[b],
                               &block_peak[b]) == RC_FAIL) {
      return RC_FAIL;
    }
  }
  return adjust_low_band(bands, 4, TRANSIENT_SPAN, prev, prev_peak[0], cur);
}

}  // namespace quartet
