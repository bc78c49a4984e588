// The cheap statistical side of bit allocation: word lengths from levels and
// estimated subband costs.
#pragma once

#include <cstdint>

namespace quartet {

struct CodecConfig;

// Per subband: the level truncated toward zero, minus offset, held to 1..max_wl.
void levels_to_wl(const float* level, int32_t count, int32_t max_wl, int32_t offset, int32_t* wl);

// Estimated bits of each subband at its word length; returns their total.
int32_t estimate_subband_bits(const CodecConfig* config, const int32_t* sf_index, const int32_t* wl,
                              const int32_t* group_sf, int32_t count, int32_t* bits);

struct LineClasses {
  int32_t wl0;     // lines at word length 0
  int32_t wl1;     // at 1
  int32_t wl2to6;  // at 2 to 6
  int32_t wl7;     // at 7
};

LineClasses count_lines_by_class(const CodecConfig* config, const int32_t* wl, int32_t count);

}  // namespace quartet
