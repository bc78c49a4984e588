// Quantised values from code words, one table lookup per word.
#pragma once

#include <cstdint>

#include "decoder/packed_code_tables.h"

namespace quartet {

// Decodes count values at *position (advanced past them) into out with the
// decoder's packed form of a table, whose single lookup gives length and
// values together. Returns the bits consumed, or RC_FAIL for a pattern that no
// code word starts. Reads up to eight bytes beyond the last code word, so the
// data must reach that far (the parser's channel copy does).
int32_t decode_packed_values(const PackedCodeTable& table, int32_t* out, int32_t count,
                             const uint8_t* data, int32_t* position);

}  // namespace quartet
