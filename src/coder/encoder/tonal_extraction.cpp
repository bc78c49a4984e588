/*
 * Moves spectral peaks out of the spectrum into tonal components, so that the subbands only have
 * to code what remains. Each pass opens one tonal group in the channel record and walks the groups
 * of 4 lines, quantising a candidate, charging its bits against the budget and, if it fits,
 * subtracting its decoded values. Quantising must come before subtracting, which reads the
 * sf_index and values set there. The passes share the bit count, the spectrum and group_sf, so the
 * second one can take up a residue that is still strong.
 */
#include "encoder/tonal_extraction.h"

#include "channel_syntax.h"
#include "codec_config.h"
#include "encoder/bit_count.h"
#include "encoder/quantise.h"
#include "huff/code_table.h"

namespace quartet {

namespace {

// One index step is about a factor of 2^(1/3), so 32 steps are roughly 2^10.7, or 1600 times in
// magnitude.
constexpr float TONAL_THRESHOLD = 32.0f;  // index steps above the mean group index
constexpr int32_t PASSES = 2;
constexpr int32_t TONAL_WL = 7;
constexpr int32_t TONAL_VALUES_CODE = 3;  // 4 lines per component
// Set 1 holds the fixed-length codes: at word length 7 a full component costs 4 * 6 = 24 bits for
// its values, whatever they are.
constexpr int32_t TONAL_TABLE_SET = 1;
using syntax::Field;
using syntax::SPECTRUM_LINES;

constexpr int32_t COMPONENT_FIELD_BITS =
    syntax::bits(Field::COMPONENT_SF_INDEX) + syntax::bits(Field::COMPONENT_POSITION);
constexpr int32_t BAND_BLOCK_COUNT_BITS = 4 * syntax::bits(Field::BLOCK_COUNT);  // a band's blocks

// A group's fields before its blocks, with the table set of the whole channel.
constexpr int32_t group_header_bits(int32_t num_bands) {
  return num_bands * syntax::bits(Field::BAND_USED) + syntax::bits(Field::VALUES_CODE) +
         syntax::bits(Field::TONAL_WL);
}

// Checked before a group is opened, so a pass without candidates costs no header bits.
bool any_above(const int32_t* group_sf, int32_t num_groups, float threshold) {
  for (int32_t g = 0; g < num_groups; ++g) {
    if (static_cast<float>(group_sf[g]) > threshold) return true;
  }
  return false;
}

// The caller must have checked that a group slot is free. Only the first num_bands bands are
// cleared, so num_groups may be at most 64 * num_bands.
TonalGroup* open_group(ChannelState* record, int32_t num_bands) {
  TonalGroup* group = &record->tonal_groups[record->num_tonal_groups++];
  group->wl = TONAL_WL;
  group->values_code = TONAL_VALUES_CODE;
  group->table_set = TONAL_TABLE_SET;
  for (int32_t b = 0; b < num_bands; ++b) {
    group->band_used[b] = 0;
    for (int32_t k = 0; k < 4; ++k) group->block_count[4 * b + k] = 0;
  }
  return group;
}

// Advances the pool count and the block's count together; a rejected component must take both
// back. The sf_index passed in is provisional, since quantise_tonal_component derives it again
// from the spectrum.
TonalComponent* take_component(ChannelState* record, TonalGroup* group, int32_t block,
                               int32_t position, int32_t sf_index) {
  const int32_t index = record->num_tonal_components++;
  TonalComponent* comp = &record->tonal_components[index];
  comp->position = position;
  comp->sf_index = sf_index;
  group->block_components[block][group->block_count[block]++] = index;
  return comp;
}

// One pass; returns the bits used after it.
int32_t extraction_pass(int32_t used, int32_t avail, int32_t num_groups, int32_t num_bands,
                        float mean, int32_t* group_sf, float* spectrum, ChannelState* record) {
  const float threshold = mean + TONAL_THRESHOLD;
  if (!any_above(group_sf, num_groups, threshold)) return used;
  if (used >= avail - group_header_bits(num_bands)) return used;
  if (record->num_tonal_groups >= MAX_TONAL_GROUPS) return used;
  // With the pool full the extraction takes no more, not even an empty group.
  if (record->num_tonal_components >= MAX_TONAL_COMPONENTS) return used;
  TonalGroup* group = open_group(record, num_bands);
  // The header stays charged, and the group stays in the record, even if no component fits
  // afterwards.
  used += group_header_bits(num_bands);
  for (int32_t g = 0; g < num_groups; ++g) {
    const int32_t position = 4 * g;
    const int32_t block = position / 64;
    const int32_t band = block / 4;
    // A full pool rules out every later group, hence the break; a full block rules out only its
    // own groups, hence the continue below.
    if (record->num_tonal_components >= MAX_TONAL_COMPONENTS) break;
    if (!(static_cast<float>(group_sf[g]) > threshold) ||
        group->block_count[block] >= MAX_BLOCK_COMPONENTS || used >= avail - COMPONENT_FIELD_BITS) {
      continue;
    }
    // The four block counts of a band are paid for once, with its first component in this group.
    // They stay charged if that component is then rejected.
    if (group->band_used[band] == 0) {
      group->band_used[band] = 1;
      used += BAND_BLOCK_COUNT_BITS;
    }
    TonalComponent* comp = take_component(record, group, block, position, group_sf[g]);
    const int32_t cost = quantise_tonal_component(spectrum, group, comp, record->config);
    used += cost;
    // Taking back the counters is enough to undo the component: its slots are overwritten by the
    // next one taken, and the spectrum has not been touched yet.
    if (used > avail) {
      used -= cost;
      --record->num_tonal_components;
      --group->block_count[block];
      continue;
    }
    subtract_tonal_component(group, comp, spectrum, record->config);
    // Measured on the residue, so the next pass compares what is left and not the original peak.
    group_sf[g] = lines_scale_factor_index(spectrum + position, 4);
  }
  return used;
}

}  // namespace

int32_t extract_tonal_components(int32_t avail, int32_t num_groups, int32_t num_bands, float mean,
                                 int32_t* group_sf, float* spectrum, ChannelState* record) {
  int32_t used = 0;
  for (int32_t pass = 0; pass < PASSES; ++pass) {
    used = extraction_pass(used, avail, num_groups, num_bands, mean, group_sf, spectrum, record);
  }
  return used;
}

// With max 31, a line at half the scale gives floor(31.5 * 0.5 + 0.5) = 16, and one equal to the
// scale gives 32, limited to 31. Positions outside the spectrum get the value 0.
int32_t quantise_tonal_component(const float* spectrum, const TonalGroup* group,
                                 TonalComponent* comp, const CodecConfig* config) {
  const int32_t lines = tonal_component_lines(group->values_code, comp->position);
  comp->sf_index = lines_scale_factor_index(spectrum + comp->position, lines);
  const float scale = config->sf_table[comp->sf_index];
  const int32_t max = config->wl_max[group->wl];
  for (int32_t i = 0; i < group->values_code + 1; ++i) {
    const int32_t line = comp->position + i;
    comp->values[i] =
        line >= 0 && line < SPECTRUM_LINES ? quantise_tonal_value(spectrum[line], scale, max) : 0;
  }
  const CodeTable* table = &config->tonal_tables[group->table_set][group->wl];
  return count_code_bits(table, comp->values, lines) + COMPONENT_FIELD_BITS;
}

void subtract_tonal_component(const TonalGroup* group, const TonalComponent* comp, float* spectrum,
                              const CodecConfig* config) {
  // The step the decoder multiplies by, so that what remains is what the subbands must code.
  const float step = quantiser_step(config, comp->sf_index, group->wl);
  // Uses the same bounds as the quantiser. A value that was limited to max leaves a larger residue
  // behind.
  for (int32_t i = 0; i < group->values_code + 1; ++i) {
    const int32_t line = comp->position + i;
    if (line >= 0 && line < SPECTRUM_LINES) {
      spectrum[line] = spectrum[line] - static_cast<float>(comp->values[i]) * step;
    }
  }
}

}  // namespace quartet
