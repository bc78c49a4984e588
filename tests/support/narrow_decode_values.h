// The plain reader of quantised values from a configuration's code table.
#pragma once

#include <cstdint>

#include "huff/code_table.h"

namespace quartet {

// Decodes count values at *position (advanced past them) into out. Returns the
// bits consumed, or RC_FAIL for a pattern that no code word starts. The data
// must hold two bytes beyond the last code word.
int32_t decode_values(const CodeTable* table, int32_t* out, int32_t count, const uint8_t* data,
                      int32_t* position);

}  // namespace quartet
