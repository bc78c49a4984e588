// Masking thresholds from a power spectrum: partitions of about a third of a
// critical band, tonality, spreading across critical bands and the threshold
// in quiet.
#pragma once

#include <cstdint>

#include "encoder/perceptual/fft.h"

namespace quartet {

inline constexpr int32_t MAX_PARTITIONS = 72;

struct MaskingTables {
  int32_t num_partitions;
  int16_t first_bin[MAX_PARTITIONS + 1];
  float bark[MAX_PARTITIONS];                    // centre of each partition
  float quiet[MODEL_BINS];                       // threshold in quiet per line
  float spread[MAX_PARTITIONS][MAX_PARTITIONS];  // [masker][maskee], energy factor
};

void build_masking_tables(MaskingTables* tables);

// The critical-band rate of a frequency, in Bark.
double bark_of(double hz);

// threshold[k]: the noise energy line k may carry unheard, given the power
// spectrum. Works in the scale of spectral lines.
void masking_threshold(const float* power, const MaskingTables* tables, float* threshold);

}  // namespace quartet
