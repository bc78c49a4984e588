// The internal entry that front ends (the tool, host plug-ins, language
// bindings) use to choose how the decoder merges its bands. The exported
// mqInitDecoder is this with MERGE_REFERENCE: hosts and stored test vectors
// rely on its output bit for bit.
#pragma once

#include <cstdint>

#include "codec_config.h"

namespace quartet {

// Initialises an opened decoder handle as mqInitDecoder does, merging as
// `merge` says: MERGE_REFERENCE (the exports' output) or MERGE_PRECISE (the
// floating-point merge in its fastest form, the same bits on every processor;
// where the exports take the fixed-point merge, it saves about 0.9 LSB RMS of
// noise). Returns the result codes of mqInitDecoder; another merge is an
// invalid argument.
int32_t init_decoder_with_merge(void* handle, int32_t samples, int32_t channels,
                                int32_t stereo_mode, int32_t frame_bits, int32_t sample_rate,
                                int32_t merge);

}  // namespace quartet
