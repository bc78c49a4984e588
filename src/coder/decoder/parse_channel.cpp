#include "decoder/parse_channel.h"

#include <algorithm>

#include "bit_reader.h"
#include "codec_config.h"
#include "decoder/decode_values.h"
#include "result.h"

namespace quartet {

namespace {

constexpr int32_t TONAL_MODE_PER_GROUP = 3;
constexpr int32_t TONAL_MODE_INVALID = 2;

struct Reader {
  const uint8_t* data;
  int32_t position;
  const PackedCodeFamily& codes;
  int32_t take(int32_t count) { return take_bits(data, &position, count); }
};

void read_joint_header(Reader& in, ChannelState* r) {
  if (r->joint_second) {
    r->weight_index = in.take(4);
    for (int32_t& mode : r->band_modes) mode = in.take(2);
    in.take(2);  // written as 3, not checked
  } else {
    in.take(6);  // written as 40, not checked
  }
}

void read_gain_data(Reader& in, ChannelState* r) {
  for (int32_t b = 0; b < r->num_bands; ++b) {
    GainBand& band = r->gain[b];
    band.npoints = in.take(3);
    for (int32_t k = 0; k < band.npoints; ++k) {
      band.level_code[k] = in.take(4);
      band.location[k] = in.take(5);
    }
  }
}

int32_t read_component(Reader& in, ChannelState* r, const TonalGroup& group, int32_t block) {
  if (r->num_tonal_components >= MAX_TONAL_COMPONENTS) return RC_FAIL;
  const int32_t index = r->num_tonal_components++;
  TonalComponent& c = r->tonal_components[index];
  c.sf_index = in.take(6);
  c.position = 64 * block + in.take(6);
  const int32_t count = std::min(group.values_code + 1, 1024 - c.position);
  const PackedCodeTable& table = in.codes.table[group.table_set][group.wl];
  if (decode_packed_values(table, c.values, count, in.data, &in.position) == RC_FAIL) {
    return RC_FAIL;
  }
  return index;
}

int32_t read_tonal_group(Reader& in, ChannelState* r, TonalGroup& group) {
  for (int32_t b = 0; b < r->num_bands; ++b) group.band_used[b] = in.take(1);
  group.values_code = in.take(3);
  group.wl = in.take(3);
  if (group.wl < 2) return RC_FAIL;
  group.table_set = r->tonal_table_mode == TONAL_MODE_PER_GROUP ? in.take(1) : r->tonal_table_mode;
  for (int32_t k = 0; k < 4 * r->num_bands; ++k) {
    if (!group.band_used[k / 4]) continue;
    group.block_count[k] = in.take(3);
    for (int32_t i = 0; i < group.block_count[k]; ++i) {
      const int32_t index = read_component(in, r, group, k);
      if (index == RC_FAIL) return RC_FAIL;
      group.block_components[k][i] = index;
    }
  }
  return 0;
}

int32_t read_tonal_groups(Reader& in, ChannelState* r) {
  r->num_tonal_groups = in.take(5);
  r->num_tonal_components = 0;
  if (r->num_tonal_groups == 0) return 0;
  r->tonal_table_mode = in.take(2);
  if (r->tonal_table_mode == TONAL_MODE_INVALID) return RC_FAIL;
  for (int32_t g = 0; g < r->num_tonal_groups; ++g) {
    if (read_tonal_group(in, r, r->tonal_groups[g]) == RC_FAIL) return RC_FAIL;
  }
  return 0;
}

void read_subband_header(Reader& in, ChannelState* r) {
  r->num_subbands = in.take(5) + 1;
  r->spectral_table_set = in.take(1);
  for (int32_t j = 0; j < r->num_subbands; ++j) r->wl[j] = in.take(3);
  for (int32_t j = 0; j < r->num_subbands; ++j) r->sf_index[j] = r->wl[j] ? in.take(6) : 0;
}

int32_t read_spectrum(Reader& in, ChannelState* r) {
  const CodecConfig* config = r->config;
  for (int32_t j = 0; j < r->num_subbands; ++j) {
    int32_t* lines = r->qspectrum + config->subband_start[j];
    const int32_t width = config->subband_width[j];
    if (r->wl[j] == 0) {
      std::fill(lines, lines + width, 0);
      continue;
    }
    const PackedCodeTable& table = in.codes.table[r->spectral_table_set][r->wl[j]];
    if (decode_packed_values(table, lines, width, in.data, &in.position) == RC_FAIL) {
      return RC_FAIL;
    }
  }
  return 0;
}

}  // namespace

int32_t parse_channel(ChannelState* record, const uint8_t* data) {
  Reader in{data, 0, packed_code_tables()};
  read_joint_header(in, record);
  record->num_bands = in.take(2) + 1;
  read_gain_data(in, record);
  if (read_tonal_groups(in, record) == RC_FAIL) return RC_FAIL;
  read_subband_header(in, record);
  if (read_spectrum(in, record) == RC_FAIL) return RC_FAIL;
  return in.position;
}

}  // namespace quartet
