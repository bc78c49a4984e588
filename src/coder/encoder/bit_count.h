// Exact sizes, in bits, of the fields of a channel's frame data.
#pragma once

#include <cstdint>

#include "channel_state.h"
#include "channel_syntax.h"
#include "codec_config.h"
#include "huff/code_table.h"

namespace quartet {

int32_t count_header_bits(const ChannelState* record);
int32_t count_gain_bits(const ChannelState* record);
// The last three answer RC_FAIL when a code table is missing or a group's
// fields are ones the syntax rejects (values code outside 0..7, word length
// below 2, table mode 2).
int32_t count_tonal_bits(const ChannelState* record);
int32_t count_spectrum_bits(const ChannelState* record);
int32_t count_frame_bits(const ChannelState* record);

// The configuration's code table for a table set and word length, or null
// outside the sets and word lengths that have one. The table may be unbuilt.
inline const CodeTable* syntax_code_table(const CodecConfig* config, syntax::Codes codes,
                                          int32_t table_set, int32_t wl) {
  if (table_set < 0 || table_set > 1 || wl < 1 || wl > 7) return nullptr;
  return codes == syntax::Codes::TONAL ? &config->tonal_tables[table_set][wl]
                                       : &config->spectral_tables[table_set][wl];
}

}  // namespace quartet
