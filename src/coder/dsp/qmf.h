// The QMF tree: four bands of 256 samples per channel and frame.
#pragma once

#include <cstdint>

#include "kernel_table.h"

namespace quartet {

inline constexpr int32_t QMF_TAPS = 48;

struct QmfPrototype {
  int32_t tap_count;  // 48
  float* taps;        // h (encoder) or 2h (decoder)
};

struct QmfState {
  alignas(16) float line_full[1071];
  alignas(16) float line_low[559];
  alignas(16) float line_high[559];
  QmfPrototype* prototype;  // shared by the instance's channels
};

// The 24 stored coefficients, right half of the prototype, nearest the centre first.
extern const float QMF_PROTOTYPE_HALF[24];

int32_t build_qmf_prototype(float* taps, int32_t tap_count);
int32_t build_qmf_analysis_prototype(int32_t tap_count, float* taps);
int32_t build_qmf_synthesis_prototype(int32_t tap_count, float* taps);
int32_t create_qmf_analysis_states(QmfState** states, int32_t channels);
int32_t create_qmf_synthesis_states(QmfState** states, int32_t channels);
void free_qmf_states(QmfState** states, int32_t channels);

// input float[1024] -> bands[0..3] float[256] each, through the process's kernels.
void qmf_analyze_frame(const float* input, float* const bands[4], QmfState* state);
// bands[0..3] float[256] each -> output float[1024], through the process's kernels.
void qmf_synthesize_frame(const float* const bands[4], float* output, QmfState* state);
// The same through the kernels of the given table.
void qmf_analyze_frame(const float* input, float* const bands[4], QmfState* state,
                       const KernelTable& table);
void qmf_synthesize_frame(const float* const bands[4], float* output, QmfState* state,
                          const KernelTable& table);
// The same with the given merge step at every level.
void qmf_synthesize_frame(const float* const bands[4], float* output, QmfState* state,
                          QmfMergeKernel merge);

}  // namespace quartet
