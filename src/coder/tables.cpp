// The constant tables of the coding format. Every table is a compile-time
// constant, so nothing is built or released at run time and instances on
// different threads share them safely.
#include "tables.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codec_config.h"
#include "kernel_table.h"
#include "result.h"

namespace quartet {

namespace {

// Subbands whose start is a multiple of 256, then 32.
constexpr std::array<int32_t, 5> build_band_first_subband() {
  std::array<int32_t, 5> first{};
  int32_t band = 0;
  for (int32_t i = 0; i < 32; ++i) {
    // The starts that divide by 256 are 0, 256, 512 and 768, at subbands 0, 18, 26 and 30. That
    // leaves band at 4, the slot for the closing 32, so band b covers entries b up to b + 1.
    if (SUBBAND_START[i] % 256 == 0) first[band++] = i;
  }
  first[band] = 32;
  return first;
}
constexpr std::array<int32_t, 5> BAND_FIRST_SUBBAND = build_band_first_subband();
static_assert(BAND_FIRST_SUBBAND[1] == 18 && BAND_FIRST_SUBBAND[4] == 32);

constexpr std::array<int32_t, 32> build_band_of_subband() {
  std::array<int32_t, 32> band{};
  for (int32_t b = 0; b < 4; ++b) {
    for (int32_t i = BAND_FIRST_SUBBAND[b]; i < BAND_FIRST_SUBBAND[b + 1]; ++i) band[i] = b;
  }
  return band;
}
constexpr std::array<int32_t, 32> BAND_OF_SUBBAND = build_band_of_subband();

// A word length with maximum m needs 2m + 1 signed values: 3 values take 2 bits, 15 take 4 and 63
// take 6.
static_assert(WL_BITS[1] == 2 && WL_BITS[5] == 4 && WL_BITS[7] == 6);

// 2^((i - 15) / 3): a power of two times 1, 2^(1/3) or 2^(2/3).
constexpr std::array<float, 64> build_scale_factors() {
  constexpr double CUBE_ROOTS[3] = {1.0, 1.2599210498948731647672106, 1.5874010519681994747517056};
  std::array<float, 64> sf{};
  for (int32_t i = 0; i < 64; ++i) {
    const int32_t steps = i - 15;
    // Rounds towards minus infinity, where plain division would round towards zero, so that third
    // stays within 0..2. For i = 14, steps is -1, octave -1 and third 2, giving 1.5874 / 2 =
    // 0.7937.
    const int32_t octave = steps >= 0 ? steps / 3 : -((-steps + 2) / 3);
    const int32_t third = steps - 3 * octave;
    double value = CUBE_ROOTS[third];
    // At most one of the two loops runs, and scaling by 2 or 0.5 is exact, so the only rounding
    // after the root is the cast to float.
    for (int32_t k = 0; k < octave; ++k) value *= 2.0;
    for (int32_t k = 0; k > octave; --k) value *= 0.5;
    sf[i] = static_cast<float>(value);
  }
  return sf;
}
constexpr std::array<float, 64> SCALE_FACTORS = build_scale_factors();
static_assert(SCALE_FACTORS[15] == 1.0f && SCALE_FACTORS[0] == 0.03125f &&
              SCALE_FACTORS[63] == 65536.0f);

constexpr bool in_range(int32_t i, int32_t size) { return i >= 0 && i < size; }

}  // namespace

int32_t subband_width_at(int32_t subband) {
  return in_range(subband, 32) ? SUBBAND_WIDTH[subband] : RC_FAIL;
}

// Takes 33 entries, one more than the widths, so that the end of subband i can be read as the
// start of i + 1.
int32_t subband_start_at(int32_t i) { return in_range(i, 33) ? SUBBAND_START[i] : RC_FAIL; }

int32_t band_first_subband(int32_t band) {
  return in_range(band, 5) ? BAND_FIRST_SUBBAND[band] : RC_FAIL;
}

int32_t band_of_subband(int32_t subband) {
  return in_range(subband, 32) ? BAND_OF_SUBBAND[subband] : RC_FAIL;
}

int32_t band_of_block(int32_t block) { return in_range(block, 16) ? block / 4 : RC_FAIL; }

int32_t tonal_values_at(int32_t code) { return in_range(code, 8) ? code + 1 : RC_FAIL; }

int32_t wl_max_at(int32_t wl) { return in_range(wl, 8) ? WL_MAX[wl] : RC_FAIL; }

int32_t wl_bits_at(int32_t wl) { return in_range(wl, 8) ? WL_BITS[wl] : RC_FAIL; }

// Codes 0..15 stand for levels -4..11; gain_code_of is the inverse over that range.
int32_t gain_level_at(int32_t code) { return in_range(code, 16) ? code - 4 : RC_FAIL; }

int32_t gain_code_of(int32_t level) { return in_range(level + 4, 16) ? level + 4 : RC_FAIL; }

float sf_at(int32_t i) { return in_range(i, 64) ? SCALE_FACTORS[i] : RC_FAIL_F; }

// Reads the answer from the float's exponent and fraction bits, without a search or a logarithm.
// The sign bit is masked off, so a negative value gives the index of its absolute value.
int32_t scale_factor_index(float magnitude) {
  uint32_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF);
  const int32_t fraction = static_cast<int32_t>(bits & 0x7FFFFF);
  // Exponent field 122 is 2^-5, the value of scale factor 0. Anything smaller, zero included,
  // gives index 0; from there each octave spans three indices.
  const int32_t c = exponent - 122;
  if (c < 0) return 0;
  // The comparisons include equality because the factor must exceed the magnitude: 1.0 has c = 5
  // and fraction 0 and gives 16, whose factor is 1.26. A magnitude of 65536 gives 64, which sf_at
  // answers with RC_FAIL_F.
  if (fraction >= 4927477) return 3 * c + 3;  // fraction field of 2^(2/3)
  if (fraction >= 2180376) return 3 * c + 2;  // fraction field of 2^(1/3)
  return 3 * c + 1;
}

int32_t build_config_tables(CodecConfig* config) {
  std::copy(SUBBAND_WIDTH.begin(), SUBBAND_WIDTH.end(), config->subband_width);
  std::copy(SUBBAND_START.begin(), SUBBAND_START.end(), config->subband_start);
  for (int32_t w = 0; w < 8; ++w) {
    config->wl_bits[w] = wl_bits_at(w);
    config->wl_max[w] = wl_max_at(w);
  }
  for (int32_t i = 0; i < 64; ++i) config->sf_table[i] = sf_at(i);
  install_kernels();
  return 0;
}

// Clears the copies only: the config itself is not released, and the process-wide kernel table
// stays installed for other instances.
void free_config_tables(CodecConfig* config) {
  std::memset(config->wl_bits, 0, sizeof config->wl_bits);
  std::memset(config->subband_width, 0, sizeof config->subband_width);
  std::memset(config->sf_table, 0, sizeof config->sf_table);
  std::memset(config->subband_start, 0, sizeof config->subband_start);
  std::memset(config->wl_max, 0, sizeof config->wl_max);
}

}  // namespace quartet
