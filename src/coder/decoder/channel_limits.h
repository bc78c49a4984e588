// How far the parser can read into one channel's data, whatever the frame says.
#pragma once

#include <cstdint>

#include "channel_state.h"

namespace quartet {

inline constexpr int32_t LONGEST_CODE_WORD = 8;  // bits; the longest word of any table

// Every field at its widest, every loop at its longest, every value at the
// longest code word; components are capped by the pool.
inline constexpr int32_t MAX_CHANNEL_BITS =
    6 + 2                                                  // header, bands
    + 4 * (3 + MAX_GAIN_POINTS * (4 + 5))                  // gain points
    + 5 + 2                                                // groups, table mode
    + MAX_TONAL_GROUPS * (4 + 3 + 3 + 1)                   // group headers
    + MAX_TONAL_GROUPS * NUM_TONAL_BLOCKS * 3              // block counts
    + MAX_TONAL_COMPONENTS * (6 + 6 + MAX_TONAL_VALUES * LONGEST_CODE_WORD)
    + 5 + 1 + 32 * (3 + 6)                                 // subband header
    + 1024 * LONGEST_CODE_WORD;                            // spectrum

// Bytes the parser may touch from a channel's first byte: its bits plus the
// lookahead of the field reader and the eight-byte code-word window.
inline constexpr int32_t CHANNEL_READ_BYTES = (MAX_CHANNEL_BITS + 7) / 8 + 8;

}  // namespace quartet
