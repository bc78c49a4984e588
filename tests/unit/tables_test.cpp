/*
 * Pins the constant tables through their lookup functions: the layout of subbands and bands, the
 * small coding tables, the gain levels and the scale factors. Lookups are tried at valid indices
 * and just outside the range, where the integer ones return RC_FAIL and sf_at returns -999999.
 * Further tests tie tables to each other, the subband starts to the running sum of widths and
 * scale_factor_index to sf_at.
 */
#include "tables.h"

#include <gtest/gtest.h>

#include <cmath>

#include "result.h"

namespace quartet {
namespace {

struct AccessorCase {
  const char* name;
  int32_t (*accessor)(int32_t);
  int32_t index;
  int32_t expected;
};

// The start tables accept one index more than there are entries, giving the end of the last one:
// subband_start_at(32) is 1024 and band_first_subband(4) is 32, while subband_width_at(32) fails.
// gain_code_of takes a level, not an index, and undoes gain_level_at: code 0 is level -4 and code
// 15 is level 11.
TEST(Tables, AccessorValuesAndRejections) {
  const AccessorCase cases[] = {
      {"width 0", subband_width_at, 0, 8},
      {"width 31", subband_width_at, 31, 128},
      {"width 32", subband_width_at, 32, RC_FAIL},
      {"width -1", subband_width_at, -1, RC_FAIL},
      {"start 13", subband_start_at, 13, 144},
      {"start 32", subband_start_at, 32, 1024},
      {"start 33", subband_start_at, 33, RC_FAIL},
      {"first subband 1", band_first_subband, 1, 18},
      {"first subband 3", band_first_subband, 3, 30},
      {"first subband 4", band_first_subband, 4, 32},
      {"first subband 5", band_first_subband, 5, RC_FAIL},
      {"band of 17", band_of_subband, 17, 0},
      {"band of 18", band_of_subband, 18, 1},
      {"band of 29", band_of_subband, 29, 2},
      {"band of 31", band_of_subband, 31, 3},
      {"band of 32", band_of_subband, 32, RC_FAIL},
      {"band of block 7", band_of_block, 7, 1},
      {"band of block 16", band_of_block, 16, RC_FAIL},
      {"tonal values 7", tonal_values_at, 7, 8},
      {"tonal values 8", tonal_values_at, 8, RC_FAIL},
      {"wl max 7", wl_max_at, 7, 31},
      {"wl max 8", wl_max_at, 8, RC_FAIL},
      {"wl bits 1", wl_bits_at, 1, 2},
      {"wl bits 4", wl_bits_at, 4, 4},
      {"wl bits 6", wl_bits_at, 6, 5},
      {"wl bits -1", wl_bits_at, -1, RC_FAIL},
      {"gain level 0", gain_level_at, 0, -4},
      {"gain level 15", gain_level_at, 15, 11},
      {"gain level 16", gain_level_at, 16, RC_FAIL},
      {"gain code of -4", gain_code_of, -4, 0},
      {"gain code of 11", gain_code_of, 11, 15},
      {"gain code of 12", gain_code_of, 12, RC_FAIL},
      {"gain code of -5", gain_code_of, -5, RC_FAIL},
  };
  for (const AccessorCase& c : cases) EXPECT_EQ(c.accessor(c.index), c.expected) << c.name;
}

// Each start must equal the sum of the widths before it, so the subbands leave no gap and never
// overlap.
TEST(Tables, SubbandWidthsCoverTheSpectrum) {
  int32_t sum = 0;
  for (int32_t i = 0; i < 32; ++i) {
    EXPECT_EQ(subband_start_at(i), sum);
    sum += subband_width_at(i);
  }
  EXPECT_EQ(sum, 1024);
}

// The values follow 2^((i - 15) / 3), doubling every three steps: index 0 gives 2^-5 = 0.03125,
// index 15 gives 1 and index 63 gives 2^16. Those powers of two are exact in float; the steps
// between them are compared with a tolerance.
TEST(Tables, ScaleFactors) {
  EXPECT_FLOAT_EQ(sf_at(0), 0.03125f);
  EXPECT_FLOAT_EQ(sf_at(1), 0.0393725336f);
  EXPECT_FLOAT_EQ(sf_at(2), 0.0496062823f);
  EXPECT_EQ(sf_at(15), 1.0f);
  EXPECT_FLOAT_EQ(sf_at(62), 52015.957f);
  EXPECT_EQ(sf_at(63), 65536.0f);
  EXPECT_EQ(sf_at(64), -999999.0f);
  EXPECT_EQ(sf_at(-1), -999999.0f);
}

TEST(Tables, ScaleFactorIndexIsSmallestIndexAbove) {
  EXPECT_EQ(scale_factor_index(0.0f), 0);
  // The entry must be strictly greater than the value: entry 15 is exactly 1.0, so 1.0 moves on to
  // 16, while 0.9 stays at 15.
  EXPECT_EQ(scale_factor_index(1.0f), 16);
  EXPECT_EQ(scale_factor_index(0.9f), 15);
  // No entry lies above 65536, so the result is 64, an index that sf_at itself rejects.
  EXPECT_EQ(scale_factor_index(65536.0f), 64);  // unbounded above
  // For every table entry: just below it gives that index, the entry itself the next.
  for (int32_t i = 1; i < 64; ++i) {
    const float sf = sf_at(i);
    EXPECT_EQ(scale_factor_index(std::nextafter(sf, 0.0f)), i) << i;
    EXPECT_EQ(scale_factor_index(sf), i + 1) << i;
  }
}

}  // namespace
}  // namespace quartet
