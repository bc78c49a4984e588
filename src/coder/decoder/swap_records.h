// The decoder's record swap, with a reset sized to what the record last held.
#pragma once

#include <cstdint>

#include "codec_config.h"

namespace quartet {

// rotate_decoder_record (channel_state.h) with the same outcome: the parser
// writes no tonal group or component beyond the counts it has set, so past
// those counts a record is still zero and only the counted part is cleared.
ChannelState* swap_decoder_records(CodecConfig* config, int32_t channel);

}  // namespace quartet
