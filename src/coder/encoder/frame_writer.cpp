#include "encoder/frame_writer.h"

#include <cstring>

#include "codec_config.h"
#include "encoder/bit_count.h"
#include "encoder/bit_writer.h"
#include "result.h"

namespace quartet {

namespace {

constexpr uint32_t CHANNEL_MARK = 40;   // leading field of every channel but a joint second
constexpr uint32_t JOINT_CONSTANT = 3;  // closes the joint header

void write_header(const ChannelState* record, BitWriter* w) {
  if (record->joint_second == 1) {
    write_field(w, static_cast<uint32_t>(record->weight_index), 4);
    for (int32_t b = 0; b < 4; ++b) write_field(w, static_cast<uint32_t>(record->band_modes[b]), 2);
    write_field(w, JOINT_CONSTANT, 2);
  } else {
    write_field(w, CHANNEL_MARK, 6);
  }
  write_field(w, static_cast<uint32_t>(record->num_bands - 1), 2);
}

void write_gain(const ChannelState* record, BitWriter* w) {
  for (int32_t b = 0; b < record->num_bands; ++b) {
    const GainBand& band = record->gain[b];
    write_field(w, static_cast<uint32_t>(band.npoints), 3);
    for (int32_t k = 0; k < band.npoints; ++k) {
      write_field(w, static_cast<uint32_t>(band.level_code[k]), 4);
      write_field(w, static_cast<uint32_t>(band.location[k]), 5);
    }
  }
}

// One group; returns the components it wrote or RC_FAIL.
int32_t write_tonal_group(const ChannelState* record, const TonalGroup& group, BitWriter* w) {
  for (int32_t b = 0; b < record->num_bands; ++b) {
    write_field(w, static_cast<uint32_t>(group.band_used[b]), 1);
  }
  write_field(w, static_cast<uint32_t>(group.values_code), 3);
  write_field(w, static_cast<uint32_t>(group.wl), 3);
  if (record->tonal_table_mode == 3) write_field(w, static_cast<uint32_t>(group.table_set), 1);
  if (group.table_set < 0 || group.table_set > 1 || group.wl < 1 || group.wl > 7) return RC_FAIL;
  const CodeTable* table = &record->config->tonal_tables[group.table_set][group.wl];
  int32_t written = 0;
  for (int32_t block = 0; block < 4 * record->num_bands; ++block) {
    if (group.band_used[block / 4] == 0) continue;
    write_field(w, static_cast<uint32_t>(group.block_count[block]), 3);
    for (int32_t c = 0; c < group.block_count[block]; ++c) {
      const TonalComponent& comp = record->tonal_components[group.block_components[block][c]];
      write_field(w, static_cast<uint32_t>(comp.sf_index), 6);
      write_field(w, static_cast<uint32_t>(comp.position % 64), 6);
      const int32_t lines = tonal_component_lines(group.values_code, comp.position);
      if (write_code_words(table, comp.values, lines, w) == RC_FAIL) return RC_FAIL;
      ++written;
    }
  }
  return written;
}

int32_t write_tonal(ChannelState* record, BitWriter* w) {
  write_field(w, static_cast<uint32_t>(record->num_tonal_groups), 5);
  if (record->num_tonal_groups == 0) return 0;
  write_field(w, static_cast<uint32_t>(record->tonal_table_mode), 2);
  int32_t components = 0;
  for (int32_t g = 0; g < record->num_tonal_groups; ++g) {
    const int32_t written = write_tonal_group(record, record->tonal_groups[g], w);
    if (written == RC_FAIL) return RC_FAIL;
    components += written;
  }
  record->num_tonal_components = components;
  return 0;
}

int32_t write_spectrum(const ChannelState* record, BitWriter* w) {
  const CodecConfig* config = record->config;
  const int32_t n = record->num_subbands;
  write_field(w, static_cast<uint32_t>(n - 1), 5);
  write_field(w, static_cast<uint32_t>(record->spectral_table_set), 1);
  for (int32_t j = 0; j < n; ++j) write_field(w, static_cast<uint32_t>(record->wl[j]), 3);
  for (int32_t j = 0; j < n; ++j) {
    if (record->wl[j] != 0) write_field(w, static_cast<uint32_t>(record->sf_index[j]), 6);
  }
  const int32_t set = record->spectral_table_set;
  if (set < 0 || set > 1) return RC_FAIL;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t wl = record->wl[j];
    if (wl == 0) continue;
    if (wl > 7) return RC_FAIL;
    if (write_code_words(&config->spectral_tables[set][wl],
                         record->qspectrum + config->subband_start[j], config->subband_width[j],
                         w) == RC_FAIL) {
      return RC_FAIL;
    }
  }
  return 0;
}

}  // namespace

int32_t write_channel_data(ChannelState* record, uint8_t* out, int32_t limit_bits) {
  BitWriter w{out, 0, limit_bits, 0};
  write_header(record, &w);
  write_gain(record, &w);
  if (write_tonal(record, &w) == RC_FAIL) return RC_FAIL;
  if (write_spectrum(record, &w) == RC_FAIL) return RC_FAIL;
  return w.overflow != 0 ? RC_FAIL : w.position;
}

int32_t emit_channel(ChannelState* record, int32_t bits, uint8_t* frame) {
  CodecConfig* config = record->config;
  if (bits < 0 || bits > 8 * REVERSAL_SCRATCH_BYTES) return RC_FAIL;
  const int32_t used = (bits + 7) / 8;
  int32_t written;
  if (record->joint_second == 1) {
    // Channel 0 went first and ends at the channel offset.
    const int32_t end = config->channel_offset + used;
    if (end > config->frame_bytes) return RC_FAIL;
    uint8_t scratch[REVERSAL_SCRATCH_BYTES];
    std::memset(scratch, 0, static_cast<std::size_t>(used));
    written = write_channel_data(record, scratch, bits);
    if (written == RC_FAIL) return RC_FAIL;
    for (int32_t i = 0; i < used; ++i) frame[end - 1 - i] = scratch[i];
    if (end < config->frame_bytes) {
      std::memset(frame + end, FILL_BYTE, static_cast<std::size_t>(config->frame_bytes - end));
    }
  } else {
    if (config->channel_offset + used > config->frame_bytes) return RC_FAIL;
    written = write_channel_data(record, frame + config->channel_offset, bits);
    if (written == RC_FAIL) return RC_FAIL;
  }
  record->used_bytes = used;
  config->channel_offset += config->stereo_mode == MODE_JOINT ? used : record->channel_bytes;
  return written;
}

}  // namespace quartet
