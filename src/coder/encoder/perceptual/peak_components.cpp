#include "encoder/perceptual/peak_components.h"

#include <algorithm>
#include <cmath>

#include "channel_syntax.h"
#include "codec_config.h"
#include "encoder/quantise.h"
#include "encoder/tonal_extraction.h"
#include "tables.h"

namespace quartet {

namespace {

// A component spans the peak line, the one below and two above: a steady
// sinusoid's energy lies in two or three neighbouring lines.
constexpr int32_t LINES = 4;
constexpr int32_t BELOW_PEAK = 1;
constexpr int32_t FIXED_LENGTH_SET = 1;
// Only a peak that dominates its subband is tried: its lines hold this share
// of the subband's energy and the rest peaks this many scale-factor steps
// (2 dB each) lower. The allocation then weighs each trial, so these only
// spare trials that would lose: on all clips at 66 and 132 kbit/s, 0.3 or 3
// steps kept as many peaks as 0.5 and 5, which try a tenth fewer and encode
// 6% faster; 7 and 10 steps dropped half the gain.
constexpr float PEAK_SHARE = 0.5f;
constexpr int32_t SCALE_DROP = 5;

constexpr TonalGroup PEAK_CODING = [] {
  TonalGroup group{};
  group.values_code = LINES - 1;
  group.table_set = FIXED_LENGTH_SET;
  return group;
}();

// A group's fields; the table mode is charged to every group, at most 2 bits too many.
constexpr int32_t GROUP_FIELD_BITS = syntax::bits(syntax::Field::VALUES_CODE) +
                                     syntax::bits(syntax::Field::TONAL_WL) +
                                     syntax::bits(syntax::Field::TONAL_TABLE_MODE);
constexpr int32_t BAND_BLOCK_COUNT_BITS = 4 * syntax::bits(syntax::Field::BLOCK_COUNT);

// The largest magnitude of lines from..to outside skip_from..skip_to.
float peak_outside(const float* x, int32_t from, int32_t to, int32_t skip_from, int32_t skip_to) {
  float m = 0.0f;
  for (int32_t i = from; i < to; ++i) {
    if (i >= skip_from && i < skip_to) continue;
    m = std::max(m, std::fabs(x[i]));
  }
  return m;
}

}  // namespace

int32_t dominant_peak(const float* x, int32_t a, int32_t b) {
  if (b - a < 2 * LINES) return -1;
  float energy = 0.0f;
  float top = 0.0f;
  int32_t peak = a;
  for (int32_t i = a; i < b; ++i) {
    const float e = x[i] * x[i];
    energy += e;
    peak = e > top ? i : peak;
    top = std::max(top, e);
  }
  // Even the four loudest lines could not hold the share.
  if (energy <= 0.0f || static_cast<float>(LINES) * top < PEAK_SHARE * energy) return -1;
  const int32_t pos = std::clamp(peak - BELOW_PEAK, a, b - LINES);
  float own = 0.0f;
  for (int32_t i = pos; i < pos + LINES; ++i) own += x[i] * x[i];
  if (own < PEAK_SHARE * energy) return -1;
  const int32_t rest = bounded_scale_factor_index(peak_outside(x, a, b, pos, pos + LINES));
  if (rest + SCALE_DROP > lines_scale_factor_index(x + pos, LINES)) return -1;
  return pos;
}

bool add_peak(const CodecConfig* c, int32_t pos, int32_t wl, float* x, ChannelState* rec,
              PeakTrial* trial) {
  if (rec->num_tonal_components >= MAX_TONAL_COMPONENTS) return false;
  // One group per word length, opened by its first peak.
  int32_t g = 0;
  while (g < rec->num_tonal_groups && rec->tonal_groups[g].wl != wl) ++g;
  trial->opened_group = g == rec->num_tonal_groups;
  if (trial->opened_group && g >= MAX_TONAL_GROUPS) return false;
  TonalGroup* group = &rec->tonal_groups[g];
  const int32_t block = pos / 64;
  if (!trial->opened_group && group->block_count[block] >= MAX_BLOCK_COMPONENTS) return false;
  if (trial->opened_group) {
    *group = PEAK_CODING;
    group->wl = wl;
    rec->num_tonal_groups = g + 1;
    rec->tonal_table_mode = FIXED_LENGTH_SET;
  }
  trial->group = g;
  trial->opened_band = group->band_used[block / 4] == 0;
  group->band_used[block / 4] = 1;
  const int32_t index = rec->num_tonal_components++;
  TonalComponent& comp = rec->tonal_components[index];
  comp = TonalComponent{};
  comp.position = pos;
  for (int32_t i = 0; i < LINES; ++i) trial->lines[i] = x[pos + i];
  trial->bits = quantise_tonal_component(x, group, &comp, c) +
                (trial->opened_band ? BAND_BLOCK_COUNT_BITS : 0) +
                (trial->opened_group ? rec->num_bands + GROUP_FIELD_BITS : 0);
  group->block_components[block][group->block_count[block]++] = index;
  subtract_tonal_component(group, &comp, x, c);
  return true;
}

void take_back_peak(const PeakTrial& trial, float* x, ChannelState* rec) {
  TonalGroup* group = &rec->tonal_groups[trial.group];
  const int32_t pos = rec->tonal_components[--rec->num_tonal_components].position;
  const int32_t block = pos / 64;
  --group->block_count[block];
  if (trial.opened_band) group->band_used[block / 4] = 0;
  if (trial.opened_group) rec->num_tonal_groups = trial.group;
  for (int32_t i = 0; i < LINES; ++i) x[pos + i] = trial.lines[i];
}

}  // namespace quartet
