#include "encoder/bit_count.h"

#include "codec_config.h"
#include "result.h"

namespace quartet {

namespace {

constexpr int32_t SPECTRUM_LINES = 1024;

const CodeTable* usable_table(const CodeTable (*family)[8], int32_t table_set, int32_t wl) {
  if (table_set < 0 || table_set > 1 || wl < 1 || wl > 7) return nullptr;
  const CodeTable* table = &family[table_set][wl];
  return table->codes != nullptr && table->npacks >= 1 ? table : nullptr;
}

int32_t count_group_bits(const ChannelState* record, const TonalGroup& group) {
  int32_t bits = record->num_bands + 6 + (record->tonal_table_mode == 3 ? 1 : 0);
  if (group.values_code < 0 || group.values_code > 7) return RC_FAIL;
  const CodeTable* table = usable_table(record->config->tonal_tables, group.table_set, group.wl);
  if (table == nullptr) return RC_FAIL;
  for (int32_t block = 0; block < 4 * record->num_bands; ++block) {
    if (group.band_used[block / 4] == 0) continue;
    bits += 3;
    for (int32_t c = 0; c < group.block_count[block]; ++c) {
      const TonalComponent& comp = record->tonal_components[group.block_components[block][c]];
      const int32_t lines = tonal_component_lines(group.values_code, comp.position);
      bits += 12 + count_code_bits(table, comp.values, lines);
    }
  }
  return bits;
}

}  // namespace

int32_t tonal_component_lines(int32_t values_code, int32_t position) {
  const int32_t n = values_code + 1;
  return position + n > SPECTRUM_LINES ? SPECTRUM_LINES - position : n;
}

int32_t count_header_bits(const ChannelState* record) { return record->joint_second == 1 ? 16 : 8; }

int32_t count_gain_bits(const ChannelState* record) {
  int32_t points = 0;
  for (int32_t b = 0; b < record->num_bands; ++b) points += record->gain[b].npoints;
  return 3 * record->num_bands + 9 * points;
}

int32_t count_tonal_bits(const ChannelState* record) {
  int32_t bits = 5;
  if (record->num_tonal_groups == 0) return bits;
  bits += 2;
  for (int32_t g = 0; g < record->num_tonal_groups; ++g) {
    const int32_t group_bits = count_group_bits(record, record->tonal_groups[g]);
    if (group_bits == RC_FAIL) return RC_FAIL;
    bits += group_bits;
  }
  return bits;
}

int32_t count_spectrum_bits(const ChannelState* record) {
  const CodecConfig* config = record->config;
  int32_t bits = 3 * record->num_subbands + 6;
  for (int32_t j = 0; j < record->num_subbands; ++j) {
    const int32_t wl = record->wl[j];
    if (wl == 0) continue;
    const CodeTable* table = usable_table(config->spectral_tables, record->spectral_table_set, wl);
    if (table == nullptr) return RC_FAIL;
    bits += 6 + count_code_bits(table, record->qspectrum + config->subband_start[j],
                                config->subband_width[j]);
  }
  return bits;
}

int32_t count_frame_bits(const ChannelState* record) {
  const int32_t tonal = count_tonal_bits(record);
  if (tonal == RC_FAIL) return RC_FAIL;
  const int32_t spectrum = count_spectrum_bits(record);
  if (spectrum == RC_FAIL) return RC_FAIL;
  return spectrum + tonal + count_gain_bits(record) + count_header_bits(record);
}

}  // namespace quartet
