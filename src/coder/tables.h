// The constant tables of the coding format and their checked accessors.
#pragma once

#include <array>
#include <cstdint>

namespace quartet {

struct CodecConfig;

// Largest quantised magnitude by word length 0..7.
inline constexpr std::array<int32_t, 8> WL_MAX = {0, 1, 2, 3, 4, 7, 15, 31};
inline constexpr int32_t FINEST_WL = static_cast<int32_t>(WL_MAX.size()) - 1;

// Bits of one quantised value: the smallest b with 2^b >= 2m + 1 (0 for m = 0).
inline constexpr std::array<int32_t, 8> WL_BITS = [] {
  std::array<int32_t, 8> bits{};
  for (int32_t w = 1; w < 8; ++w) {
    int32_t b = 0;
    while ((1 << b) < 2 * WL_MAX[w] + 1) ++b;
    bits[w] = b;
  }
  return bits;
}();

// Lines per quantisation subband, and where each subband starts.
inline constexpr std::array<int32_t, 32> SUBBAND_WIDTH = {
    8,  8,  8,  8,  8,  8,  8,  8,  16, 16, 16, 16, 16, 16, 16,  16,
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 64, 64, 64, 64, 128, 128};

inline constexpr std::array<int32_t, 33> SUBBAND_START = [] {
  std::array<int32_t, 33> start{};
  for (int32_t i = 0; i < 32; ++i) start[i + 1] = start[i] + SUBBAND_WIDTH[i];
  return start;
}();
static_assert(SUBBAND_START[32] == 1024, "subband widths must cover 1024 lines");

int32_t subband_width_at(int32_t subband);
int32_t subband_start_at(int32_t i);       // 0..32, 32 gives 1024
int32_t band_first_subband(int32_t band);  // 0..4
int32_t band_of_subband(int32_t subband);
int32_t band_of_block(int32_t block);
int32_t tonal_values_at(int32_t code);
int32_t wl_max_at(int32_t wl);
int32_t wl_bits_at(int32_t wl);
int32_t gain_level_at(int32_t code);
int32_t gain_code_of(int32_t level);
float sf_at(int32_t i);  // RC_FAIL_F outside 0..63

// Smallest index whose scale factor exceeds the magnitude; unbounded above.
int32_t scale_factor_index(float magnitude);

// Fills the configuration's table copies and installs the kernels once.
int32_t build_config_tables(CodecConfig* config);
void free_config_tables(CodecConfig* config);

}  // namespace quartet
