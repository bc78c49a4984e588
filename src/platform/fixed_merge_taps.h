// The constants of the fixed-point QMF merge, shared by its instruction-set
// forms: data only, evaluated while compiling, so nothing here becomes code
// built for one instruction set and called from another.
#pragma once

#include <cstdint>

namespace quartet::fixed_merge {

inline constexpr int32_t HISTORY = 23;
inline constexpr int32_t MAX_HALF = 512;
inline constexpr int32_t FINAL_COUNT = 1024;

// The encoder's prototype scaled by 65536: even taps for the sum line, odd
// taps for the difference line. Each half sums to 59620 in magnitude, so 24
// products of 16-bit values cannot overflow 32 bits.
alignas(16) inline constexpr int16_t SUM_TAPS[24] = {
    -1,    -4,    16,   -34,   51,   -50,  -4,  161,  -511, 1233, -2857, 8656,
    30425, -6513, 3560, -2234, 1424, -881, 514, -276, 133,  -56,  20,    -6};
alignas(16) inline constexpr int16_t DIFFERENCE_TAPS[24] = {
    -6,   20,    -56,  133,  -276, 514, -881, 1424, -2234, 3560, -6513, 30425,
    8656, -2857, 1233, -511, 161,  -4,  -50,  51,   -34,   16,   -4,    -1};

inline constexpr float OUTPUT_SCALE = 1.0f / 16384.0f;  // Q14 to the PCM scale

// Taps 2m and 2m + 1 of a line in every 32-bit lane, for m = 0..11.
template <int32_t Lanes>
struct TapPairs {
  alignas(32) int32_t pair[12][Lanes];
};

template <int32_t Lanes>
consteval TapPairs<Lanes> make_tap_pairs(const int16_t (&taps)[24]) {
  TapPairs<Lanes> result{};
  for (int32_t m = 0; m < 12; ++m) {
    const uint32_t low = static_cast<uint16_t>(taps[2 * m]);
    const uint32_t high = static_cast<uint16_t>(taps[2 * m + 1]);
    for (int32_t& lane : result.pair[m]) lane = static_cast<int32_t>(low | (high << 16));
  }
  return result;
}

}  // namespace quartet::fixed_merge
