#include <cstring>

#include "channel_syntax.h"
#include "codec_config.h"
#include "encoder/bit_count.h"
#include "encoder/quantise.h"
#include "encoder/reference/allocation_estimates.h"
#include "encoder/reference/bit_allocation.h"
#include "encoder/tonal_extraction.h"
#include "result.h"
#include "tables.h"

namespace quartet {

namespace {

// The tuning constants below are the reference encoder's own. How they were
// first chosen is not recorded; they stay because the exported functions'
// frames must stay byte for byte what they are (a new trade-off belongs in
// the perceptual encoder). Each comment says what its value trades.

constexpr int32_t GROUP_LINES = 4;
constexpr int32_t NUM_GROUPS = FRAME_SAMPLES / GROUP_LINES;
constexpr int32_t BAND_GROUPS = BAND_SAMPLES / GROUP_LINES;
using syntax::Field;

constexpr int32_t FIXED_BITS = syntax::bits(Field::NUM_TONAL_GROUPS) +
                               syntax::bits(Field::NUM_SUBBANDS) +
                               syntax::bits(Field::SPECTRAL_TABLE_SET);
constexpr int32_t WL_FIELD_BITS = syntax::bits(Field::SUBBAND_WL);
constexpr int32_t TONAL_MODE_BITS = syntax::bits(Field::TONAL_TABLE_MODE);
// Budgets under 50 bytes start every subband at most at word length 3 and
// three steps lower: a small channel codes more subbands coarsely rather than
// a few finely.
constexpr int32_t SMALL_BUDGET_BYTES = 50;
constexpr int32_t SMALL_BUDGET_OFFSET = 3;
constexpr int32_t SMALL_BUDGET_MAX_WL = 3;
// One word length per 4 scale-factor steps (about 8 dB) above the mean: a
// larger scale favours the loud subbands, a smaller one spreads the bits evenly.
constexpr float LEVEL_SCALE = 0.25f;
// A later group must beat the peak by 15 index steps per 256 groups to become
// it: the tilt keeps the peak, and with it the band admitted first, low.
constexpr int32_t PEAK_TILT = 15;
// Subbands under index 3 (lines below about 0.05) are not coded: too quiet
// to be worth their scale factor and word length.
constexpr int32_t SILENT_SF_INDEX = 3;
// Without tonal components, a subband 15 index steps (30 dB) under a
// neighbour is taken as masked by it: its bits go to the louder subbands.
constexpr int32_t NEIGHBOUR_GAP = 15;
// The level shift aims at 90% of the subband budget: the 10% left absorbs the
// estimate's error, at the price of bits that only the refinement may spend,
// so that admission has fewer whole subbands to drop.
constexpr float SURPLUS_SHARE = 0.9f;
// While quantising upwards, more than 400 bits left beyond the estimates
// raise a subband by one word length (spending the surplus on the low
// subbands first); fewer than 30 lower it, or attenuate it at word length 1,
// so that the subbands above it still fit.
constexpr int32_t RAISE_SLACK = 400;
constexpr int32_t LOWER_SLACK = 30;
// The refinement spends what admission left on the subbands under the top
// two (the widest, 128 lines each), which keep their word lengths.
constexpr int32_t REFINED_SUBBANDS = 30;
constexpr int32_t MAX_WL = FINEST_WL;
constexpr int32_t MAX_SUBBAND_WIDTH = SUBBAND_WIDTH.back();

// Everything one call works with; none of it outlives the call.
struct Allocation {
  ChannelState* record;
  const CodecConfig* config;
  float* spectrum;
  int32_t n;       // coded subbands
  int32_t max_wl;  // largest first word length
  int32_t offset;  // subtracted from the levels
  int32_t group_sf[NUM_GROUPS];
  float mean;  // mean group index
  int32_t peak_group;
  int32_t has_tonal;
  float level[32];
  int32_t wl_first[32];
  int32_t subband_bits[32];
  int32_t reserve[32];
  int32_t attenuate[32];
};

void find_group_indices(Allocation* a) {
  int32_t sum = 0;
  for (int32_t g = 0; g < NUM_GROUPS; ++g) {
    a->group_sf[g] = lines_scale_factor_index(a->spectrum + GROUP_LINES * g, GROUP_LINES);
    sum += a->group_sf[g];
  }
  a->mean = static_cast<float>(sum) * (1.0f / NUM_GROUPS);
}

// A later group must beat the current peak by the whole steps of the tilt.
// The tilt (p - g) * PEAK_TILT / 256, truncated toward zero, is
// -(((g - p) * PEAK_TILT) >> 8) for g >= p.
// Each peak is held while the groups after it are scanned, so that the scan
// does not wait on the choice of the group before.
void find_peak_group(Allocation* a) {
  int32_t p = 0;
  int32_t g = 1;  // group 0 cannot beat itself
  while (g < NUM_GROUPS) {
    const int32_t peak_sf = a->group_sf[p];
    while (g < NUM_GROUPS && peak_sf >= a->group_sf[g] - (((g - p) * PEAK_TILT) >> 8)) ++g;
    if (g == NUM_GROUPS) break;
    p = g++;
  }
  a->peak_group = p;
}

void set_subband_levels(Allocation* a) {
  ChannelState* r = a->record;
  for (int32_t j = 0; j < a->n; ++j) {
    int32_t sf = 0;
    for (int32_t g = a->config->subband_start[j] / GROUP_LINES;
         g < a->config->subband_start[j + 1] / GROUP_LINES; ++g) {
      if (a->group_sf[g] > sf) sf = a->group_sf[g];
    }
    r->sf_index[j] = sf;
    a->level[j] = (static_cast<float>(sf) - a->mean) * LEVEL_SCALE;
  }
}

void silence_and_mask(Allocation* a) {
  const int32_t* sf = a->record->sf_index;
  for (int32_t j = 0; j < a->n; ++j) {
    bool off = sf[j] < SILENT_SF_INDEX;
    if (a->has_tonal == 0) {
      off = off || (j < a->n - 1 && sf[j] < sf[j + 1] - NEIGHBOUR_GAP);
      off = off || (j >= 2 && sf[j] < sf[j - 1] - NEIGHBOUR_GAP);
    }
    if (off) a->wl_first[j] = 0;
  }
}

// Moves every level by the share of the surplus (or deficit) per movable line.
void shift_levels(Allocation* a, int32_t subband_budget, int32_t estimate) {
  const LineClasses c = count_lines_by_class(a->config, a->wl_first, a->n);
  const int32_t movable =
      subband_budget > estimate ? c.wl1 + c.wl2to6 : c.wl1 / 2 + c.wl2to6 + c.wl7;
  const float shift =
      movable == 0
          ? 0.0f
          : (static_cast<float>(subband_budget) * SURPLUS_SHARE - static_cast<float>(estimate)) /
                static_cast<float>(movable);
  // Subband 0 never falls.
  for (int32_t j = shift > 0.0f ? 0 : 1; j < a->n; ++j) a->level[j] += shift;
}

void normalise_subbands(Allocation* a) {
  for (int32_t j = 0; j < a->n; ++j) {
    const float reciprocal = 1.0f / a->config->sf_table[a->record->sf_index[j]];
    float* lines = a->spectrum + a->config->subband_start[j];
    for (int32_t i = 0; i < a->config->subband_width[j]; ++i) lines[i] = lines[i] * reciprocal;
  }
}

void set_reserves(Allocation* a, int32_t subband_budget) {
  int32_t r = subband_budget;
  for (int32_t j = a->n - 1; j >= 0; --j) {
    if (a->record->wl[j] > 0) r -= a->subband_bits[j];
    a->reserve[j] = r;
  }
}

int32_t quantise_into_record(Allocation* a, int32_t j, int32_t wl, int32_t* out) {
  return quantise_subband(a->config, wl, a->attenuate[j], a->config->subband_width[j],
                          a->spectrum + a->config->subband_start[j], out);
}

// Quantises in ascending order, nudging word lengths by the slack left.
void quantise_all(Allocation* a) {
  ChannelState* r = a->record;
  int32_t used = 0;
  for (int32_t j = 0; j < a->n; ++j) {
    const int32_t slack = a->reserve[j] - used;
    if (slack > RAISE_SLACK && r->wl[j] > 0 && r->wl[j] < MAX_WL) ++r->wl[j];
    if (j >= 1 && slack < LOWER_SLACK) {
      if (r->wl[j] > 1) {
        --r->wl[j];
      } else if (r->sf_index[j] < MAX_SF_INDEX) {
        // The one step higher scale factor matches the lowered quantiser gain.
        a->attenuate[j] = 1;
        ++r->sf_index[j];
      }
    }
    a->subband_bits[j] =
        quantise_into_record(a, j, r->wl[j], r->qspectrum + a->config->subband_start[j]);
    used += a->subband_bits[j];
  }
}

// Order of the QMF bands in admission: the peak group's band first.
void band_order(int32_t peak_group, int32_t* order) {
  static constexpr int32_t ORDERS[4][4] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {2, 0, 1, 3}, {3, 0, 1, 2}};
  std::memcpy(order, ORDERS[peak_group / BAND_GROUPS], sizeof ORDERS[0]);
}

int32_t admit_by_band(Allocation* a, int32_t subband_budget) {
  ChannelState* r = a->record;
  int32_t order[4];
  band_order(a->peak_group, order);
  int32_t used = 0;
  for (int32_t b : order) {
    for (int32_t k = band_first_subband(b); k < band_first_subband(b + 1) && k < a->n; ++k) {
      if (used + a->subband_bits[k] > subband_budget) {
        r->wl[k] = 0;
        a->subband_bits[k] = 0;
      }
      used += a->subband_bits[k];
    }
  }
  return used;
}

int32_t refine(Allocation* a, int32_t used, int32_t subband_budget) {
  ChannelState* r = a->record;
  int32_t scratch[MAX_SUBBAND_WIDTH];
  const int32_t last = a->n < REFINED_SUBBANDS ? a->n : REFINED_SUBBANDS;
  for (int32_t j = 0; j < last; ++j) {
    if (r->wl[j] <= 0 || r->wl[j] >= MAX_WL) continue;
    const int32_t bits = quantise_into_record(a, j, r->wl[j] + 1, scratch);
    if (used - a->subband_bits[j] + bits > subband_budget) continue;
    ++r->wl[j];
    used += bits - a->subband_bits[j];
    a->subband_bits[j] = bits;
    std::memcpy(r->qspectrum + a->config->subband_start[j], scratch,
                sizeof(int32_t) * static_cast<std::size_t>(a->config->subband_width[j]));
  }
  return used;
}

}  // namespace

int32_t allocate_bits(float* spectrum, const EncoderChannel* channel, ChannelState* record) {
  Allocation a;
  a.record = record;
  a.config = record->config;
  a.spectrum = spectrum;
  a.n = channel->max_subbands;
  std::memset(a.attenuate, 0, sizeof a.attenuate);
  record->num_subbands = a.n;
  record->num_bands = channel->max_bands;

  const int32_t budget = channel->budget_bits;
  const bool small = budget / 8 < SMALL_BUDGET_BYTES;
  a.offset = small ? SMALL_BUDGET_OFFSET : 0;
  a.max_wl = small ? SMALL_BUDGET_MAX_WL : MAX_WL;

  find_group_indices(&a);
  find_peak_group(&a);
  const int32_t avail = budget - WL_FIELD_BITS * a.n - count_header_bits(record) -
                        count_gain_bits(record) - FIXED_BITS;

  // The tonal mode field is reserved before the extraction, so that the
  // tonal part and its mode together stay within avail.
  int32_t tonal =
      extract_tonal_components(avail - TONAL_MODE_BITS, a.config->subband_start[a.n] / GROUP_LINES,
                               channel->max_bands, a.mean, a.group_sf, spectrum, record);
  a.has_tonal = tonal > 0 ? 1 : 0;
  if (a.has_tonal != 0) tonal += TONAL_MODE_BITS;

  set_subband_levels(&a);
  levels_to_wl(a.level, a.n, a.max_wl, a.offset, a.wl_first);
  silence_and_mask(&a);
  const int32_t estimate = estimate_subband_bits(a.config, record->sf_index, a.wl_first, a.group_sf,
                                                 a.n, a.subband_bits);
  const int32_t subband_budget = avail - tonal;

  shift_levels(&a, subband_budget, estimate);
  levels_to_wl(a.level, a.n, a.max_wl, a.offset, record->wl);
  for (int32_t j = 0; j < a.n; ++j) {
    if (a.wl_first[j] == 0) record->wl[j] = 0;
  }
  estimate_subband_bits(a.config, record->sf_index, record->wl, a.group_sf, a.n, a.subband_bits);
  normalise_subbands(&a);
  set_reserves(&a, subband_budget);
  quantise_all(&a);
  int32_t used = admit_by_band(&a, subband_budget);
  used = refine(&a, used, subband_budget);

  record->tonal_table_mode = 1;
  record->spectral_table_set = 0;
  return budget - subband_budget + used;
}

}  // namespace quartet
