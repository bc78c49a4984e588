// Per-channel filter-bank memory: QMF lines, transform overlap and band samples.
#pragma once

#include <cstdint>

#include "dsp/qmf.h"
#include "dsp/transform.h"

namespace quartet {

inline constexpr int32_t DECODER_BAND_BUFFER = 1024;  // four bands of 256
inline constexpr int32_t ENCODER_BAND_BUFFER = 3072;  // three blocks of 256 per band

struct FilterBankState {
  QmfState* qmf;
  TransformState* transform;
  float* band_buffer;
};

int32_t create_synthesis_filter_banks(FilterBankState** states, int32_t channels);
int32_t create_analysis_filter_banks(FilterBankState** states, int32_t channels);
// Releases whatever exists, also after a creation that failed part-way.
int32_t free_filter_banks(FilterBankState** states, int32_t channels);

}  // namespace quartet
