// The thirteen coded frame sizes and the rate keys they give at 44100 Hz, in
// the same order.
#pragma once

#include <cstdint>

namespace quartet::test {

inline constexpr int32_t FRAME_SIZES[13] = {96,  136, 192, 272, 304, 384, 424,
                                            512, 544, 608, 768, 848, 1024};
inline constexpr int32_t RATE_KEYS[13] = {33,  47,  66,  94,  105, 132, 146,
                                          176, 188, 210, 264, 292, 352};

}  // namespace quartet::test
