#include "encoder/perceptual/noise_allocation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec_config.h"
#include "encoder/bit_count.h"
#include "encoder/perceptual/masking_model.h"
#include "encoder/perceptual/tonal_refinement.h"
#include "encoder/quantise.h"
#include "result.h"

namespace quartet {

namespace {

constexpr int32_t MAX_WL = 7;
constexpr int32_t WL_FIELD_BITS = 3;
constexpr int32_t MAX_WIDTH = 128;
constexpr int32_t TABLE_SETS = 2;
constexpr int32_t UNREACHABLE_BITS = 1 << 20;
constexpr float NEGLIGIBLE = 1e-3f;  // noise-to-mask ratio
constexpr float CONTINUITY = 1.5f;
constexpr int32_t CLIPPING_WL = 1;     // word lengths that try smaller steps
constexpr int32_t CLIPPING_STEPS = 1;  // scale-factor steps tried below the peak's

struct SubbandChoices {
  int32_t sf;                 // from the peak: nothing clips
  int32_t sf_of[MAX_WL + 1];  // chosen at each word length
  float distortion[MAX_WL + 1];       // audible-noise measure at each word length
  int32_t bits[TABLE_SETS][MAX_WL + 1];  // scale factor and code words
};

struct ChannelWork {
  ChannelPlan* plan;
  const CodecConfig* config;
  int32_t n;
  int32_t wl[32];
  SubbandChoices sub[32];
};

struct Candidate {
  float ratio;
  int32_t wl;
  int32_t bits;
};

// How much audible noise a subband carries: its noise-to-mask ratio, weighed
// by the critical bands it spans.
float audible(float noise, float mask, float weight) { return weight * noise / mask; }

}  // namespace

float subband_bark_width(const CodecConfig* c, int32_t j) {
  constexpr double LINE_HZ = 44100.0 / 2048.0;
  return static_cast<float>(bark_of(c->subband_start[j + 1] * LINE_HZ) -
                            bark_of(c->subband_start[j] * LINE_HZ));
}

namespace {

// Quantises a subband's lines at scale factor sf and word length wl into q;
// returns its bits in variable-length codes, scale factor included.
int32_t quantise_at(const CodecConfig* c, const float* x, int32_t width, int32_t sf, int32_t wl,
                    int32_t* q) {
  float normalised[MAX_WIDTH];
  const float reciprocal = 1.0f / c->sf_table[sf];
  for (int32_t i = 0; i < width; ++i) normalised[i] = x[i] * reciprocal;
  return quantise_subband(c, wl, 0, width, normalised, q);
}

void measure_subband(ChannelWork* w, int32_t j) {
  const CodecConfig* c = w->config;
  const int32_t start = c->subband_start[j];
  const int32_t width = c->subband_width[j];
  const float* x = w->plan->spectrum + start;
  SubbandChoices* s = &w->sub[j];
  float energy = 0.0f;
  float log_mask = 0.0f;
  const float* allowed = w->plan->allowed + start;
  float last = -1.0f;
  float last_log = 0.0f;
  for (int32_t i = 0; i < width; ++i) {
    energy += x[i] * x[i];
    // The thresholds come in runs of equal values.
    if (allowed[i] != last) {
      last = allowed[i];
      last_log = std::log2(std::max(last, 1e-9f));
    }
    log_mask += last_log;
  }
  const float mask = std::exp2(log_mask / static_cast<float>(width)) * static_cast<float>(width);
  s->sf = lines_scale_factor_index(x, width);
  const float weight = subband_bark_width(c, j);
  s->distortion[0] = audible(energy, mask, weight);
  // A subband that comes and goes from frame to frame is heard as such.
  const ChannelState* prev = w->plan->previous;
  if (prev != nullptr && j < prev->num_subbands && prev->wl[j] > 0) {
    s->distortion[0] *= CONTINUITY;
  }
  s->bits[0][0] = 0;
  s->bits[1][0] = 0;
  for (int32_t wl = 1; wl <= MAX_WL; ++wl) {
    s->distortion[wl] = 0.0f;
    s->bits[0][wl] = UNREACHABLE_BITS;
    s->bits[1][wl] = UNREACHABLE_BITS;
  }
  if (energy <= 0.0f) return;
  for (int32_t wl = 1; wl <= MAX_WL; ++wl) {
    // Coarse quantisers may do better with a smaller step that clips the peak.
    const int32_t tries = wl <= CLIPPING_WL ? CLIPPING_STEPS : 0;
    float best_noise = -1.0f;
    for (int32_t down = 0; down <= tries && s->sf - down >= 0; ++down) {
      const int32_t sf = s->sf - down;
      int32_t q[MAX_WIDTH];
      const int32_t bits = quantise_at(c, x, width, sf, wl, q);
      const float step = quantiser_step(c, sf, wl);
      float noise = 0.0f;
      for (int32_t i = 0; i < width; ++i) {
        const float e = x[i] - static_cast<float>(q[i]) * step;
        noise += e * e;
      }
      if (best_noise >= 0.0f && noise >= best_noise) continue;
      best_noise = noise;
      s->sf_of[wl] = sf;
      s->bits[0][wl] = bits;
    }
    // Fixed-length codes: every word has the same length.
    const CodeTable& fixed = c->spectral_tables[1][wl];
    const int32_t words = (width + fixed.values_per_word - 1) / fixed.values_per_word;
    s->bits[1][wl] = 6 + words * fixed.value_bits * fixed.values_per_word;
    s->distortion[wl] = audible(best_noise, mask, weight);
    // Finer steps cannot lower what no one hears.
    if (s->distortion[wl] < NEGLIGIBLE * weight) break;
  }
}

// The best raise of one subband that fits in `room` bits.
Candidate best_raise(const ChannelWork* w, int32_t j, int32_t set, int32_t room) {
  Candidate best{0.0f, -1, 0};
  const SubbandChoices& s = w->sub[j];
  const int32_t from = w->wl[j];
  for (int32_t wl = from + 1; wl <= MAX_WL; ++wl) {
    const int32_t bits = s.bits[set][wl] - s.bits[set][from];
    if (bits > room) continue;
    const float gain = s.distortion[from] - s.distortion[wl];
    const float ratio = gain / static_cast<float>(std::max(bits, 1));
    if (ratio > best.ratio) best = {ratio, wl, bits};
  }
  return best;
}

// The best of 64 candidate ratios, kept in a tournament: a change costs one
// walk up six levels instead of a scan.
struct Tournament {
  static constexpr int32_t LEAVES = 64;
  float ratio[LEAVES];
  int8_t winner[2 * LEAVES];  // node -> leaf; leaves at LEAVES + k

  void init() {
    for (int32_t k = 0; k < LEAVES; ++k) {
      ratio[k] = -1.0f;
      winner[LEAVES + k] = static_cast<int8_t>(k);
    }
    for (int32_t node = LEAVES - 1; node >= 1; --node) play(node);
  }
  void play(int32_t node) {
    const int8_t a = winner[2 * node];
    const int8_t b = winner[2 * node + 1];
    winner[node] = ratio[b] > ratio[a] ? b : a;
  }
  void set(int32_t k, float r) {
    ratio[k] = r;
    for (int32_t node = (LEAVES + k) / 2; node >= 1; node /= 2) play(node);
  }
  int32_t best() const { return winner[1]; }
};

// Spends `room` bits on the raises that lower the audible noise most per bit.
// The candidates of both channels share one tournament (channel 1 from 32 on);
// a raise that no longer fits is looked at again only when it comes out best.
int32_t spend(ChannelWork* works, int32_t count, int32_t set, int32_t room) {
  Candidate cached[Tournament::LEAVES];
  Tournament t;
  t.init();
  auto refresh = [&](int32_t k) {
    ChannelWork& w = works[k / 32];
    cached[k] = best_raise(&w, k % 32, set, room);
    t.set(k, cached[k].wl < 0 ? -1.0f : cached[k].ratio);
  };
  for (int32_t c = 0; c < count; ++c) {
    for (int32_t j = 0; j < works[c].n; ++j) refresh(32 * c + j);
  }
  for (;;) {
    const int32_t best = t.best();
    if (t.ratio[best] < 0.0f) return room;
    if (cached[best].bits > room) {
      refresh(best);
      continue;
    }
    room -= cached[best].bits;
    works[best / 32].wl[best % 32] = cached[best].wl;
    refresh(best);
  }
}

int32_t subband_bits(const ChannelWork& w, int32_t set) {
  int32_t sum = 0;
  for (int32_t j = 0; j < w.n; ++j) sum += w.sub[j].bits[set][w.wl[j]];
  return sum;
}

// Drops trailing uncoded subbands; returns the word-length bits saved.
int32_t trim(ChannelWork* w) {
  int32_t n = w->n;
  while (n > 1 && w->wl[n - 1] == 0) --n;
  const int32_t saved = WL_FIELD_BITS * (w->n - n);
  w->n = n;
  return saved;
}

void fill_record(const ChannelWork& w, int32_t set) {
  ChannelState* r = w.plan->record;
  const CodecConfig* c = w.config;
  r->num_subbands = w.n;
  r->spectral_table_set = set;
  r->tonal_table_mode = 1;
  for (int32_t j = 0; j < w.n; ++j) {
    r->wl[j] = w.wl[j];
    r->sf_index[j] = w.wl[j] == 0 ? 0 : w.sub[j].sf_of[w.wl[j]];
    if (w.wl[j] == 0) continue;
    const int32_t start = c->subband_start[j];
    quantise_at(c, w.plan->spectrum + start, c->subband_width[j], r->sf_index[j], w.wl[j],
                r->qspectrum + start);
  }
}

}  // namespace

int32_t allocate_noise(ChannelPlan* plans, int32_t count, int32_t budget, int32_t* bits) {
  ChannelWork works[2];
  int32_t room = budget;
  for (int32_t c = 0; c < count; ++c) {
    ChannelWork& w = works[c];
    w.plan = &plans[c];
    w.config = plans[c].record->config;
    w.n = plans[c].max_subbands;
    std::memset(w.wl, 0, sizeof w.wl);
    for (int32_t j = 0; j < w.n; ++j) measure_subband(&w, j);
    // Header, gain data, the empty tonal part, subband count and table set.
    plans[c].record->num_subbands = 1;
    plans[c].record->wl[0] = 0;
    plans[c].record->num_tonal_groups = 0;
    room -= count_frame_bits(plans[c].record) - WL_FIELD_BITS + WL_FIELD_BITS * w.n;
  }
  if (room < 0) return RC_FAIL;
  // Variable-length codes first; fixed-length ones where they come cheaper.
  int32_t set = 0;
  room = spend(works, count, set, room);
  for (int32_t c = 0; c < count; ++c) room += trim(&works[c]);
  room = spend(works, count, set, room);
  int32_t gain = 0;
  for (int32_t c = 0; c < count; ++c) gain += subband_bits(works[c], 0) - subband_bits(works[c], 1);
  if (gain > 0) {
    set = 1;
    room = spend(works, count, set, room + gain);
  }
  int32_t used = 0;
  for (int32_t c = 0; c < count; ++c) {
    fill_record(works[c], set);
    used += count_frame_bits(plans[c].record);
  }
  // What the subbands' quantisers cannot take goes to tonal components.
  RefinedChannel refined[2];
  for (int32_t c = 0; c < count; ++c) {
    refined[c] = {plans[c].record, plans[c].spectrum, plans[c].allowed};
  }
  refine_with_components(refined, count, budget - used);
  for (int32_t c = 0; c < count; ++c) {
    bits[c] = count_frame_bits(plans[c].record);
    if (bits[c] == RC_FAIL) return RC_FAIL;
  }
  return 0;
}

}  // namespace quartet
