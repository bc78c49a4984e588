// The sizes of the 256-point DCT-IV inside the 256-line transforms.
#pragma once

#include <cstdint>

namespace quartet {

inline constexpr int32_t DCT4_POINTS = 256;
inline constexpr int32_t DCT4_COMPLEX = 128;

}  // namespace quartet
