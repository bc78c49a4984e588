#include "encoder/perceptual/tonal_refinement.h"

#include <algorithm>

#include "channel_syntax.h"
#include "codec_config.h"
#include "encoder/tonal_extraction.h"
#include "tables.h"

namespace quartet {

namespace {

constexpr int32_t LINES = 8;  // per component: the pool of 64 covers more lines
constexpr int32_t VALUES_CODE = LINES - 1;
constexpr int32_t COMPONENT_WL = 7;
constexpr int32_t FIXED_LENGTH_SET = 1;
// Fixed-length codes at word length 7 carry each value in 6 bits.
constexpr int32_t COMPONENT_BITS = syntax::bits(syntax::Field::COMPONENT_SF_INDEX) +
                                   syntax::bits(syntax::Field::COMPONENT_POSITION) + LINES * 6;
// A band's first use in a group: the counts of its four blocks.
constexpr int32_t BAND_BLOCK_COUNT_BITS = 4 * syntax::bits(syntax::Field::BLOCK_COUNT);
constexpr int32_t GROUP_FIELD_BITS =
    syntax::bits(syntax::Field::VALUES_CODE) + syntax::bits(syntax::Field::TONAL_WL);
constexpr int32_t TONAL_MODE_BITS = syntax::bits(syntax::Field::TONAL_TABLE_MODE);
constexpr int32_t CANDIDATES = 2 * 1024 / LINES;  // every group of lines of both channels
// How every group the refinement opens codes its components.
constexpr TonalGroup COMPONENT_CODING = [] {
  TonalGroup group{};
  group.wl = COMPONENT_WL;
  group.values_code = VALUES_CODE;
  group.table_set = FIXED_LENGTH_SET;
  return group;
}();

struct Candidate {
  float gain;
  int16_t channel;
  int16_t position;
  int16_t subband;
};

struct ChannelRefinement {
  RefinedChannel* channel;
  const CodecConfig* config;
  float residual[1024];
  int32_t end;  // lines the channel codes
};

// What the subbands leave of each line.
void find_residual(ChannelRefinement* r) {
  const ChannelState* rec = r->channel->record;
  const CodecConfig* c = r->config;
  r->end = std::min(c->subband_start[rec->num_subbands], 256 * rec->num_bands);
  for (int32_t i = 0; i < 1024; ++i) r->residual[i] = r->channel->spectrum[i];
  for (int32_t j = 0; j < rec->num_subbands; ++j) {
    if (rec->wl[j] == 0) continue;
    const float step = quantiser_step(c, rec->sf_index[j], rec->wl[j]);
    for (int32_t i = c->subband_start[j]; i < c->subband_start[j + 1]; ++i) {
      r->residual[i] -= static_cast<float>(rec->qspectrum[i]) * step;
    }
  }
}

TonalComponent trial_component(int32_t position) {
  TonalComponent comp{};
  comp.position = position;
  return comp;
}

// How much audible noise a component at `position` takes away.
float component_gain(const ChannelRefinement& r, int32_t position, int32_t subband, float mask) {
  TonalComponent comp = trial_component(position);
  quantise_tonal_component(r.residual, &COMPONENT_CODING, &comp, r.config);
  const float step = quantiser_step(r.config, comp.sf_index, COMPONENT_CODING.wl);
  float before = 0.0f;
  float after = 0.0f;
  for (int32_t i = 0; i < LINES; ++i) {
    const float x = r.residual[position + i];
    const float e = x - static_cast<float>(comp.values[i]) * step;
    before += x * x;
    after += e * e;
  }
  return r.channel->weights[subband] * (before - after) / mask;
}

// Candidates in the subbands coded at word length min_wl or finer.
int32_t gather(ChannelRefinement* refs, int32_t count, int32_t min_wl, Candidate* out) {
  int32_t n = 0;
  for (int32_t ch = 0; ch < count; ++ch) {
    const ChannelRefinement& r = refs[ch];
    const CodecConfig* c = r.config;
    for (int32_t j = 0; j < r.channel->record->num_subbands; ++j) {
      if (r.channel->record->wl[j] < min_wl) continue;
      const int32_t a = c->subband_start[j];
      const int32_t b = std::min(c->subband_start[j + 1], r.end);
      // Weighed as the subbands' allocation weighs their noise.
      const float mask = r.channel->masks[j];
      if (mask <= 0.0f) continue;
      for (int32_t p = a; p + LINES <= b; p += LINES) {
        const float gain = component_gain(r, p, j, mask);
        if (gain > 0.0f) {
          out[n++] = {gain, static_cast<int16_t>(ch), static_cast<int16_t>(p),
                      static_cast<int16_t>(j)};
        }
      }
    }
  }
  return n;
}

// Bits a new group costs in the record: its fields, and for the first group
// the tonal part's table mode.
int32_t group_opening_bits(const ChannelState* rec) {
  return rec->num_bands + GROUP_FIELD_BITS + (rec->num_tonal_groups == 0 ? TONAL_MODE_BITS : 0);
}

// Extra bits the next component at `block` costs in the record, and the group
// that takes it (num_tonal_groups when a new group must open); -1 when the
// record is full.
int32_t placement(const ChannelState* rec, int32_t block, int32_t* cost) {
  const int32_t band = block / 4;
  for (int32_t g = 0; g < rec->num_tonal_groups; ++g) {
    const TonalGroup& group = rec->tonal_groups[g];
    // Groups that code their components otherwise (the peaks') cost otherwise.
    if (group.wl != COMPONENT_WL || group.values_code != VALUES_CODE) continue;
    if (group.block_count[block] >= MAX_BLOCK_COMPONENTS) continue;
    *cost = COMPONENT_BITS + (group.band_used[band] ? 0 : BAND_BLOCK_COUNT_BITS);
    return g;
  }
  if (rec->num_tonal_groups >= MAX_TONAL_GROUPS) return -1;
  *cost = COMPONENT_BITS + BAND_BLOCK_COUNT_BITS + group_opening_bits(rec);
  return rec->num_tonal_groups;
}

void add_component(ChannelRefinement* r, int32_t group_index, int32_t position) {
  ChannelState* rec = r->channel->record;
  if (group_index == rec->num_tonal_groups) {
    TonalGroup& group = rec->tonal_groups[rec->num_tonal_groups++];
    group = COMPONENT_CODING;
    rec->tonal_table_mode = FIXED_LENGTH_SET;
  }
  TonalGroup& group = rec->tonal_groups[group_index];
  const int32_t block = position / 64;
  group.band_used[block / 4] = 1;
  const int32_t index = rec->num_tonal_components++;
  TonalComponent& comp = rec->tonal_components[index];
  comp = trial_component(position);
  quantise_tonal_component(r->residual, &group, &comp, r->config);
  group.block_components[block][group.block_count[block]++] = index;
  subtract_tonal_component(&group, &comp, r->residual, r->config);
}

// The residuals of the channels and their candidates, best first.
int32_t rank_candidates(RefinedChannel* channels, int32_t count, int32_t min_wl,
                        ChannelRefinement* refs, Candidate* candidates) {
  for (int32_t ch = 0; ch < count; ++ch) {
    refs[ch].channel = &channels[ch];
    refs[ch].config = channels[ch].record->config;
    find_residual(&refs[ch]);
  }
  const int32_t n = gather(refs, count, min_wl, candidates);
  std::sort(candidates, candidates + n,
            [](const Candidate& a, const Candidate& b) { return a.gain > b.gain; });
  return n;
}

}  // namespace

int32_t bits_worth_components(RefinedChannel* channels, int32_t count, float worth, int32_t limit) {
  ChannelRefinement refs[2];
  Candidate candidates[CANDIDATES];
  // Only where the subbands' finest quantiser leaves audible noise.
  const int32_t n = rank_candidates(channels, count, FINEST_WL, refs, candidates);
  int32_t bits = 0;
  int32_t components[2] = {};
  bool band_used[2][4] = {};
  for (int32_t k = 0; k < n && candidates[k].gain > worth * COMPONENT_BITS; ++k) {
    const int32_t ch = candidates[k].channel;
    if (candidates[k].gain < channels[ch].weights[candidates[k].subband]) continue;
    if (components[ch] >= MAX_TONAL_COMPONENTS) continue;
    // One group per channel, opened by the first component (the record holds
    // none yet); a band's block counts at its first use.
    int32_t cost = COMPONENT_BITS;
    if (components[ch]++ == 0) cost += group_opening_bits(channels[ch].record);
    bool& used = band_used[ch][candidates[k].position / 256];
    cost += used ? 0 : BAND_BLOCK_COUNT_BITS;
    used = true;
    if (bits + cost > limit) break;
    bits += cost;
  }
  return bits;
}

int32_t refine_with_components(RefinedChannel* channels, int32_t count, int32_t room) {
  if (room < COMPONENT_BITS) return 0;
  ChannelRefinement refs[2];
  Candidate candidates[CANDIDATES];
  const int32_t n = rank_candidates(channels, count, 0, refs, candidates);
  int32_t spent = 0;
  for (int32_t k = 0; k < n && room - spent >= COMPONENT_BITS; ++k) {
    ChannelRefinement* r = &refs[candidates[k].channel];
    const ChannelState* rec = r->channel->record;
    if (rec->num_tonal_components >= MAX_TONAL_COMPONENTS) continue;
    int32_t cost = 0;
    const int32_t group = placement(rec, candidates[k].position / 64, &cost);
    if (group < 0 || spent + cost > room) continue;
    add_component(r, group, candidates[k].position);
    spent += cost;
  }
  return spent;
}

}  // namespace quartet
