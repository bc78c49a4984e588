#include "encoder/perceptual/noise_allocation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "channel_syntax.h"
#include "codec_config.h"
#include "encoder/bit_count.h"
#include "encoder/perceptual/masking_model.h"
#include "encoder/perceptual/peak_components.h"
#include "encoder/perceptual/tonal_refinement.h"
#include "encoder/quantise.h"
#include "kernel_table.h"
#include "result.h"
#include "tables.h"

namespace quartet {

namespace {

constexpr int32_t WL_FIELD_BITS = syntax::bits(syntax::Field::SUBBAND_WL);
constexpr int32_t MAX_WIDTH = 128;
constexpr int32_t TABLE_SETS = 2;
constexpr float NEGLIGIBLE = 1e-3f;  // noise-to-mask ratio
constexpr float CONTINUITY = 6.0f;   // weight of a hole where the last frame coded
// The smallest frames have too few bits to keep upper subbands steady: there
// holding on to them costs more than their coming and going.
constexpr int32_t SMALL_FRAME_BYTES = 96;
constexpr float SMALL_FRAME_CONTINUITY = 1.5f;
// Coarse word lengths also try rounding small values towards zero, which the
// variable-length codes make cheap: of these offsets (added before truncation,
// instead of 0.5) the one whose noise and lost energy weigh least. 0.3 alone
// was the first choice; adding 0.4 gained more than adding 0.15, 0.2 or 0.6
// (66 and 132 kbit/s, all clips).
constexpr int32_t DEADZONE_WL = 2;
constexpr float DEADZONE_ROUNDINGS[] = {0.4f, 0.3f};
constexpr int32_t MAX_STATES = 1 + FINEST_WL + DEADZONE_WL;
// Energy a coarse quantiser loses (or adds) is heard beyond its share of the
// noise: the band gets quieter and its level flickers from frame to frame,
// which the grade's modulation and level measures weigh. A state's noise
// counts this much of the squared amplitude error on top (sqrt of the band's
// energy against sqrt of what it decodes to), an empty subband too. Found on
// all clips at 66 and 132 kbit/s: 1 gained 0.10 and 0.07 ODG (with the
// low-band emphasis), 0.5 and 1.5 as much or less, 3 and 5 less and with
// clips up to 0.5 worse; 292 kbit/s does not move.
constexpr float LOST_ENERGY_WEIGHT = 1.0f;
constexpr int32_t STATE_SLOTS = 12;  // whole vectors of four

// One way of coding a subband: word length, scale factor and rounding (0 to
// nearest, else 1 + the index of its offset in DEADZONE_ROUNDINGS).
struct SubbandState {
  int32_t wl;
  int32_t sf;
  int32_t deadzone;
};

// The states of a subband (state 0: not coded), with their measures side by
// side so that the search for the best raise runs over whole vectors. Unused
// slots have the largest distortion, which no raise goes to.
struct SubbandChoices {
  int32_t count;
  SubbandState state[MAX_STATES];
  float distortion[STATE_SLOTS];          // audible-noise measure
  int32_t bits[TABLE_SETS][STATE_SLOTS];  // scale factor and code words
};

struct ChannelWork {
  ChannelPlan* plan;
  const CodecConfig* config;
  int32_t n;
  float mask[32];      // noise energy each subband may carry unheard
  int32_t chosen[32];  // state of each subband
  SubbandChoices sub[32];
};

struct Candidate {
  float ratio;
  int32_t state;
  int32_t bits;
};

// How much audible noise a subband carries: its noise-to-mask ratio, weighed
// by the critical bands it spans.
float audible(float noise, float mask, float weight) { return weight * noise / mask; }

// Critical-band rate on the scale whose bands stay narrower at high
// frequencies than the classic one, as the ear's filters there do: the top
// octaves weigh what they are heard as.
double wide_bark_of(double hz) { return 7.0 * std::asinh(hz / 650.0); }

}  // namespace

void build_quantiser_tables(const CodecConfig* c, QuantiserTables* t) {
  for (int32_t wl = 1; wl <= FINEST_WL; ++wl) {
    for (int32_t sf = 0; sf < QuantiserTables::SCALE_FACTORS; ++sf) {
      t->step[sf][wl] = quantiser_step(c, sf, wl);
    }
    const CodeTable& table = c->spectral_tables[0][wl];
    t->symbol_mask[wl] = (1 << table.value_bits) - 1;
    for (int32_t s = 0; s < table.nsymbols; ++s) {
      t->code_length[wl][s] = static_cast<uint8_t>(table.codes[s].len);
    }
  }
}

float subband_bark_width(const CodecConfig* c, int32_t j) {
  return static_cast<float>(wide_bark_of(c->subband_start[j + 1] * MODEL_LINE_HZ) -
                            wide_bark_of(c->subband_start[j] * MODEL_LINE_HZ));
}

namespace {

// The noise energy a subband of `width` lines may carry, from the noise each
// of its lines may carry unheard: where its lines are least masked counts most.
float subband_mask(const float* allowed, int32_t width) {
  float inverse = 0.0f;
  float last = -1.0f;
  float last_inverse = 0.0f;
  for (int32_t i = 0; i < width; ++i) {
    // The thresholds come in runs of equal values.
    if (allowed[i] != last) {
      last = allowed[i];
      last_inverse = 1.0f / std::max(last, 1e-9f);
    }
    inverse += last_inverse;
  }
  return static_cast<float>(width) * static_cast<float>(width) / inverse;
}

// Subband widths are multiples of 8; the fixed inner loops stay in vector registers.
constexpr int32_t CHUNK = 8;

void normalise(const CodecConfig* c, const float* x, int32_t width, int32_t sf, float* out) {
  const float reciprocal = 1.0f / c->sf_table[sf];
  for (int32_t i = 0; i < width; i += CHUNK) {
    for (int32_t k = 0; k < CHUNK; ++k) out[i + k] = x[i + k] * reciprocal;
  }
}

// Bits of the values as variable-length code words.
int32_t code_bits(const QuantiserTables* t, int32_t wl, const int32_t* q, int32_t width) {
  const uint8_t* length = t->code_length[wl];
  const int32_t mask = t->symbol_mask[wl];
  int32_t bits = 0;
  if (wl == 1) {
    // Pairs: the first value in the high bits.
    for (int32_t i = 0; i < width; i += CHUNK) {
#pragma GCC unroll 4
      for (int32_t k = 0; k < CHUNK; k += 2) {
        bits += length[((q[i + k] & mask) << 2) | (q[i + k + 1] & mask)];
      }
    }
    return bits;
  }
  // Unrolled, the lookups of a chunk overlap.
  for (int32_t i = 0; i < width; i += CHUNK) {
#pragma GCC unroll 8
    for (int32_t k = 0; k < CHUNK; ++k) bits += length[q[i + k] & mask];
  }
  return bits;
}

// Quantises normalised lines at word length wl, rounding to nearest or
// towards zero, into q; returns the bits in variable-length codes, scale
// factor included. The same values as the reference quantiser's.
int32_t quantise_normalised(const CodecConfig* c, const QuantiserTables* tables,
                            const float* normalised, int32_t width, int32_t wl, int32_t deadzone,
                            int32_t* q) {
  const int32_t max = c->wl_max[wl];
  const float gain = static_cast<float>(max) + 0.5f;
  if (deadzone == 0) {
    // Limited before rounding, the products round to the nearest integer,
    // ties to even, as the reference quantiser does.
    kernels().quantise_limited_kernel(normalised, width, gain, static_cast<float>(max), q);
  } else {
    const float rounding = DEADZONE_ROUNDINGS[deadzone - 1];
    for (int32_t i = 0; i < width; i += CHUNK) {
      for (int32_t k = 0; k < CHUNK; ++k) {
        const float v = normalised[i + k] * gain;
        const int32_t m = std::min(max, static_cast<int32_t>(std::fabs(v) + rounding));
        q[i + k] = v < 0.0f ? -m : m;
      }
    }
  }
  return 6 + code_bits(tables, wl, q, width);
}

// Quantises a subband's lines in the given state into q.
void quantise_state(const CodecConfig* c, const QuantiserTables* tables, const float* x,
                    int32_t width, const SubbandState& st, int32_t* q) {
  float normalised[MAX_WIDTH];
  normalise(c, x, width, st.sf, normalised);
  quantise_normalised(c, tables, normalised, width, st.wl, st.deadzone, q);
}

// A subband's lines, their energy and their form normalised at the scale
// factor of its peak, shared by all its states.
struct SubbandLines {
  const float* x;
  int32_t width;
  int32_t peak_sf;
  float amplitude;  // square root of the energy
  float normalised[MAX_WIDTH];
};

// Squared amplitude error, weighed as noise, of lines of amplitude a (the
// square root of their energy) that decode to amplitude b.
float lost_energy(float a, float b) { return LOST_ENERGY_WEIGHT * (a - b) * (a - b); }

// The noise of quantised values q at `step`, the lost energy included.
float state_noise(const SubbandLines& lines, const int32_t* q, float step) {
  const float noise = kernels().quantisation_noise_kernel(lines.x, q, lines.width, step);
  int32_t sum = 0;  // |q| <= 31 over at most 128 lines
  for (int32_t i = 0; i < lines.width; i += CHUNK) {
    for (int32_t k = 0; k < CHUNK; ++k) sum += q[i + k] * q[i + k];
  }
  return noise + lost_energy(lines.amplitude, step * std::sqrt(static_cast<float>(sum)));
}

// Adds the states of word length wl: rounding to nearest, and for the coarsest
// ones the rounding towards zero that weighs least. False when finer word
// lengths cannot matter any more.
bool add_states(const CodecConfig* c, const QuantiserTables* tables, const SubbandLines& lines,
                int32_t wl, float mask, float weight, SubbandChoices* s) {
  const CodeTable& fixed = c->spectral_tables[1][wl];
  const int32_t words = (lines.width + fixed.values_per_word - 1) / fixed.values_per_word;
  const int32_t fixed_bits = 6 + words * fixed.value_bits * fixed.values_per_word;
  const float step = tables->step[lines.peak_sf][wl];
  bool worth_more = true;
  for (int32_t kind = 0; kind < (wl <= DEADZONE_WL ? 2 : 1); ++kind) {
    // kind 0 rounds to nearest; kind 1 towards zero, with each offset
    SubbandState best{};
    int32_t best_bits = 0;
    float best_noise = -1.0f;
    const int32_t first = kind == 0 ? 0 : 1;
    const int32_t last = kind == 0 ? 0 : static_cast<int32_t>(std::size(DEADZONE_ROUNDINGS));
    for (int32_t deadzone = first; deadzone <= last; ++deadzone) {
      int32_t q[MAX_WIDTH];
      const int32_t bits =
          quantise_normalised(c, tables, lines.normalised, lines.width, wl, deadzone, q);
      const float noise = state_noise(lines, q, step);
      if (best_noise >= 0.0f && noise >= best_noise) continue;
      best_noise = noise;
      best = {wl, lines.peak_sf, deadzone};
      best_bits = bits;
    }
    const int32_t k = s->count++;
    s->state[k] = best;
    s->distortion[k] = audible(best_noise, mask, weight);
    s->bits[0][k] = best_bits;
    s->bits[1][k] = fixed_bits;
    if (kind == 0 && s->distortion[k] < NEGLIGIBLE * weight) worth_more = false;
  }
  return worth_more;
}

void measure_subband(ChannelWork* w, int32_t j) {
  const CodecConfig* c = w->config;
  const int32_t start = c->subband_start[j];
  const int32_t width = c->subband_width[j];
  const float* x = w->plan->spectrum + start;
  SubbandChoices* s = &w->sub[j];
  float energy = 0.0f;
  for (int32_t i = 0; i < width; ++i) energy += x[i] * x[i];
  const float mask = subband_mask(w->plan->allowed + start, width);
  w->mask[j] = mask;
  const float weight = w->plan->weights[j];
  for (int32_t k = 0; k < STATE_SLOTS; ++k) {
    s->distortion[k] = std::numeric_limits<float>::max();
    s->bits[0][k] = s->bits[1][k] = 0;
  }
  s->state[0] = {0, 0, 0};
  const float amplitude = std::sqrt(energy);
  s->distortion[0] = audible(energy + lost_energy(amplitude, 0.0f), mask, weight);
  // A subband that comes and goes from frame to frame is heard as such.
  const ChannelState* prev = w->plan->previous;
  if (prev != nullptr && j < prev->num_subbands && prev->wl[j] > 0) {
    s->distortion[0] *= c->frame_bytes > SMALL_FRAME_BYTES ? CONTINUITY : SMALL_FRAME_CONTINUITY;
  }
  s->count = 1;
  if (energy <= 0.0f) return;
  SubbandLines lines;
  lines.x = x;
  lines.width = width;
  lines.peak_sf = lines_scale_factor_index(x, width);
  lines.amplitude = amplitude;
  normalise(c, x, width, lines.peak_sf, lines.normalised);
  for (int32_t wl = 1; wl <= FINEST_WL; ++wl) {
    if (!add_states(c, w->plan->tables, lines, wl, mask, weight, s)) break;
  }
}

// The best change of one subband's state that lowers its noise and fits in
// `room` bits: the first of the highest ratios. All ratios are worked out
// without branches, as numbers, so that the loop vectorises; a change that does
// not qualify gets 0 (or NaN, from 0 times a huge ratio), which never wins.
Candidate best_raise(const ChannelWork* w, int32_t j, int32_t set, int32_t room) {
  const SubbandChoices& s = w->sub[j];
  const int32_t from = w->chosen[j];
  const float from_distortion = s.distortion[from];
  const int32_t from_bits = s.bits[set][from];
  float ratio[STATE_SLOTS];
  for (int32_t k = 0; k < STATE_SLOTS; ++k) {
    const float gain = from_distortion - s.distortion[k];
    const int32_t bits = s.bits[set][k] - from_bits;
    const float r = gain / static_cast<float>(bits > 1 ? bits : 1);
    const int32_t qualifies =
        static_cast<int32_t>(gain > 0.0f) & static_cast<int32_t>(bits <= room);
    ratio[k] = static_cast<float>(qualifies) * r;
  }
  // Unused slots hold 0; selects instead of branches, which would mispredict.
  float best_ratio = 0.0f;
  int32_t best = -1;
  for (int32_t k = 1; k < STATE_SLOTS; ++k) {
    const bool better = ratio[k] > best_ratio;
    best_ratio = better ? ratio[k] : best_ratio;
    best = better ? k : best;
  }
  if (best < 0) return {0.0f, -1, 0};
  return {best_ratio, best, s.bits[set][best] - from_bits};
}

// The best of 64 candidate ratios, kept in a tournament: a change costs one
// walk up six levels instead of a scan. Each node holds its winner's ratio,
// so that a walk reads no leaf.
struct Tournament {
  static constexpr int32_t LEAVES = 64;
  float ratio[2 * LEAVES];    // of each node's winner; leaves at LEAVES + k
  int8_t winner[2 * LEAVES];  // node -> leaf

  // Plays every node once the leaves are set.
  void init() {
    for (int32_t k = 0; k < LEAVES; ++k) winner[LEAVES + k] = static_cast<int8_t>(k);
    for (int32_t node = LEAVES - 1; node >= 1; --node) play(node);
  }
  void play(int32_t node) {
    // The left one wins a tie.
    const int32_t from = ratio[2 * node + 1] > ratio[2 * node] ? 2 * node + 1 : 2 * node;
    ratio[node] = ratio[from];
    winner[node] = winner[from];
  }
  // The walk up keeps the rising winner in registers and reads only the
  // siblings, which it has not written: no step waits on the one before
  // through memory.
  void set(int32_t k, float r) {
    int32_t node = LEAVES + k;
    float best_ratio = r;
    int8_t best = static_cast<int8_t>(k);
    ratio[node] = r;
    while (node > 1) {
      const float other = ratio[node ^ 1];
      const int8_t other_winner = winner[node ^ 1];
      // As in play: the right child wins only when it is strictly higher.
      const int32_t right = node & 1;
      const int32_t other_wins = (right & static_cast<int32_t>(!(best_ratio > other))) |
                                 ((right ^ 1) & static_cast<int32_t>(other > best_ratio));
      best = other_wins != 0 ? other_winner : best;
      best_ratio = std::max(best_ratio, other);  // a tie has one ratio either way
      node /= 2;
      ratio[node] = best_ratio;
      winner[node] = best;
    }
  }
  int32_t best() const { return winner[1]; }
  float best_ratio() const { return ratio[1]; }
};

// Spends `room` bits on the raises that lower the audible noise most per bit.
// The candidates of both channels share one tournament (channel 1 from 32 on);
// a raise that no longer fits is looked at again only when it comes out best.
int32_t spend(ChannelWork* works, int32_t count, int32_t set, int32_t room, float* marginal) {
  Candidate cached[Tournament::LEAVES];
  Tournament t;
  auto raise_of = [&](int32_t k) {
    cached[k] = best_raise(&works[k / 32], k % 32, set, room);
    return cached[k].state < 0 ? -1.0f : cached[k].ratio;
  };
  for (int32_t k = 0; k < Tournament::LEAVES; ++k) {
    const bool used = k / 32 < count && k % 32 < works[k / 32].n;
    t.ratio[Tournament::LEAVES + k] = used ? raise_of(k) : -1.0f;
  }
  t.init();
  for (;;) {
    const int32_t best = t.best();
    if (t.best_ratio() < 0.0f) return room;
    if (cached[best].bits > room) {
      // The best raise that the budget turns down: what its last bits are worth.
      *marginal = std::max(*marginal, cached[best].ratio);
    } else {
      room -= cached[best].bits;
      works[best / 32].chosen[best % 32] = cached[best].state;
    }
    t.set(best, raise_of(best));
  }
}

int32_t subband_bits(const ChannelWork& w, int32_t set) {
  int32_t sum = 0;
  for (int32_t j = 0; j < w.n; ++j) sum += w.sub[j].bits[set][w.chosen[j]];
  return sum;
}

// Drops trailing uncoded subbands; returns the word-length bits saved.
int32_t trim(ChannelWork* w) {
  int32_t n = w->n;
  while (n > 1 && w->chosen[n - 1] == 0) --n;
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
    const SubbandState& st = w.sub[j].state[w.chosen[j]];
    r->wl[j] = st.wl;
    r->sf_index[j] = st.sf;
    if (st.wl == 0) continue;
    const int32_t start = c->subband_start[j];
    quantise_state(c, w.plan->tables, w.plan->spectrum + start, c->subband_width[j], st,
                   r->qspectrum + start);
  }
}

// Spends `room` bits on the measured subbands from scratch: variable-length
// codes first, fixed-length ones where they come cheaper. Returns the table
// set; `marginal` receives the noise-per-bit ratio of the best raise the
// budget turned down.
int32_t spend_budget(ChannelWork* works, int32_t count, int32_t room, float* marginal) {
  for (int32_t c = 0; c < count; ++c) {
    std::memset(works[c].chosen, 0, sizeof works[c].chosen);
    works[c].n = works[c].plan->max_subbands;
  }
  *marginal = 0.0f;
  int32_t set = 0;
  room = spend(works, count, set, room, marginal);
  int32_t saved = 0;
  for (int32_t c = 0; c < count; ++c) saved += trim(&works[c]);
  // Without new room, spending again would find nothing that fits.
  if (saved > 0) room = spend(works, count, set, room + saved, marginal);
  int32_t gain = 0;
  for (int32_t c = 0; c < count; ++c) gain += subband_bits(works[c], 0) - subband_bits(works[c], 1);
  if (gain > 0) {
    set = 1;
    spend(works, count, set, room + gain, marginal);
  }
  return set;
}

int32_t fill_records(const ChannelWork* works, int32_t count, int32_t set) {
  int32_t used = 0;
  for (int32_t c = 0; c < count; ++c) {
    fill_record(works[c], set);
    used += count_frame_bits(works[c].plan->record);
  }
  return used;
}

// The audible noise the chosen states leave, over every subband the channel may code.
float chosen_distortion(const ChannelWork& w) {
  float sum = 0.0f;
  for (int32_t j = 0; j < w.plan->max_subbands; ++j) sum += w.sub[j].distortion[w.chosen[j]];
  return sum;
}

void clear_tonal_part(ChannelState* record) {
  record->num_tonal_groups = 0;
  record->num_tonal_components = 0;
}

// Peaks are coded at word length 7 in fixed-length codes: 6 bits a value,
// some 36 dB under the peak (36 bits a component). Found on all clips: word
// length 6 alone gained as much at 66 kbit/s and less at 132; trying both and
// keeping the cheaper gained no more and cost a fifth of the encoding speed;
// adding 5 gained nothing.
constexpr int32_t PEAK_WL = 7;
// Frames above this size (188 kbit/s) code no peaks: there the subbands are
// fine already, and on all clips at 292 kbit/s the peaks cost two orchestral
// clips 0.1 ODG while the mean did not move.
constexpr int32_t LARGEST_PEAK_FRAME = 560;

// The state of subband j that costs least in noise plus `marginal` per bit.
float least_cost(const SubbandChoices& s, int32_t set, float marginal) {
  float best = std::numeric_limits<float>::max();
  for (int32_t k = 0; k < s.count; ++k) {
    best = std::min(best, s.distortion[k] + marginal * static_cast<float>(s.bits[set][k]));
  }
  return best;
}

// Tries the dominant peak of each subband as a tonal component: kept where
// the subband, coded from what the component leaves, costs less in noise and
// bits (at the noise per bit that the plain allocation's last bits bought,
// the component's bits included) than in the state the plain allocation
// chose. Returns the bits of the components kept.
int32_t take_out_peaks(ChannelWork* w, const int32_t* chosen, int32_t set, float marginal,
                       float* residual) {
  const CodecConfig* c = w->config;
  ChannelState* rec = w->plan->record;
  const int32_t end = std::min(c->subband_start[w->plan->max_subbands], 256 * rec->num_bands);
  int32_t bits = 0;
  for (int32_t j = 0; j < w->plan->max_subbands; ++j) {
    const int32_t pos =
        dominant_peak(residual, c->subband_start[j], std::min(c->subband_start[j + 1], end));
    if (pos < 0) continue;
    PeakTrial trial;
    if (!add_peak(c, pos, PEAK_WL, residual, rec, &trial)) continue;
    const SubbandChoices plain = w->sub[j];
    const float whole =
        plain.distortion[chosen[j]] + marginal * static_cast<float>(plain.bits[set][chosen[j]]);
    measure_subband(w, j);
    const float peaked =
        least_cost(w->sub[j], set, marginal) + marginal * static_cast<float>(trial.bits);
    if (peaked < whole) {
      bits += trial.bits;
    } else {
      w->sub[j] = plain;
      take_back_peak(trial, residual, rec);
    }
  }
  return bits;
}

// The strong peaks taken out as tonal components, after the plain
// allocation of `works`: the subbands code what they leave, and the frame
// keeps them when the audible noise of all subbands, the components' own
// included, comes out lower. Then works, room, set and marginal are the
// peaked frame's, and the plans code `residual`; false leaves the plain
// allocation (the caller restores the plans).
bool keep_peaks_if_quieter(ChannelWork* works, int32_t count, float residual[2][1024],
                           int32_t* room, int32_t* set, float* marginal) {
  ChannelWork peaked[2];
  int32_t peaked_room = *room;
  int32_t components = 0;
  for (int32_t c = 0; c < count; ++c) {
    ChannelPlan* plan = works[c].plan;
    std::memcpy(residual[c], plan->spectrum, sizeof residual[c]);
    plan->spectrum = residual[c];
    peaked[c] = works[c];
    peaked_room -= take_out_peaks(&peaked[c], works[c].chosen, *set, *marginal, residual[c]);
    components += plan->record->num_tonal_components;
  }
  if (components == 0 || peaked_room < 0) return false;
  float peaked_marginal;
  const int32_t peaked_set = spend_budget(peaked, count, peaked_room, &peaked_marginal);
  float plain = 0.0f;
  float quieter = 0.0f;
  for (int32_t c = 0; c < count; ++c) {
    plain += chosen_distortion(works[c]);
    quieter += chosen_distortion(peaked[c]);
  }
  if (quieter >= plain) return false;
  for (int32_t c = 0; c < count; ++c) works[c] = peaked[c];
  *room = peaked_room;
  *set = peaked_set;
  *marginal = peaked_marginal;
  return true;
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
    for (int32_t j = 0; j < w.n; ++j) measure_subband(&w, j);
    // Header, gain data, the empty tonal part, subband count and table set.
    plans[c].record->num_subbands = 1;
    plans[c].record->wl[0] = 0;
    clear_tonal_part(plans[c].record);
    room -= count_frame_bits(plans[c].record) - WL_FIELD_BITS + WL_FIELD_BITS * w.n;
  }
  if (room < 0) return RC_FAIL;
  float marginal;
  int32_t set = spend_budget(works, count, room, &marginal);
  float residual[2][1024];
  float* original[2] = {plans[0].spectrum, count > 1 ? plans[1].spectrum : nullptr};
  if (works[0].config->frame_bytes <= LARGEST_PEAK_FRAME &&
      !keep_peaks_if_quieter(works, count, residual, &room, &set, &marginal)) {
    for (int32_t c = 0; c < count; ++c) {
      plans[c].spectrum = original[c];
      clear_tonal_part(plans[c].record);
    }
  }
  int32_t used = fill_records(works, count, set);
  // Tonal components code what the subbands' quantisers leave of the loudest
  // lines. Where they are worth more per bit than what the subbands' last
  // bits bought, the subbands give up their bits.
  RefinedChannel refined[2];
  for (int32_t c = 0; c < count; ++c) {
    refined[c] = {plans[c].record, plans[c].spectrum, works[c].mask, plans[c].weights};
  }
  const int32_t wanted = bits_worth_components(refined, count, marginal, budget / 4);
  if (wanted > budget - used) {
    set = spend_budget(works, count, std::max(0, room - wanted), &marginal);
    used = fill_records(works, count, set);
  }
  refine_with_components(refined, count, budget - used);
  for (int32_t c = 0; c < count; ++c) {
    plans[c].spectrum = original[c];
    bits[c] = count_frame_bits(plans[c].record);
    if (bits[c] == RC_FAIL) return RC_FAIL;
  }
  return 0;
}

}  // namespace quartet
