// The three-step QMF trees: one frame into four bands and four bands back.
#include <cstdint>

#include "dsp/qmf.h"
#include "kernel_table.h"

namespace quartet {

void qmf_analyze_frame(const float* input, float* const bands[4], QmfState* state,
                       const KernelTable& table) {
  const QmfSplitKernel qmf_split_kernel = table.qmf_split_kernel;
  alignas(16) float scratch[1024];
  float* low_half = scratch;
  float* high_half = scratch + 512;
  const float* taps = state->prototype->taps;
  qmf_split_kernel(input, low_half, high_half, 1024, state->line_full, taps);
  qmf_split_kernel(low_half, bands[0], bands[1], 512, state->line_low, taps);
  // The decimated upper half band is spectrally inverted: its low output is band 3.
  qmf_split_kernel(high_half, bands[3], bands[2], 512, state->line_high, taps);
}

void qmf_synthesize_frame(const float* const bands[4], float* output, QmfState* state,
                          QmfMergeKernel qmf_merge_kernel) {
  // 32-bit words handed between the levels unread: floats, or the Q14
  // integers of a fixed-point merge.
  alignas(16) float scratch[1024];
  float* low_half = scratch;
  float* high_half = scratch + 512;
  const float* taps = state->prototype->taps;
  qmf_merge_kernel(bands[0], bands[1], low_half, 512, state->line_low, taps);
  qmf_merge_kernel(bands[3], bands[2], high_half, 512, state->line_high, taps);
  qmf_merge_kernel(low_half, high_half, output, 1024, state->line_full, taps);
}

void qmf_synthesize_frame(const float* const bands[4], float* output, QmfState* state,
                          const KernelTable& table) {
  qmf_synthesize_frame(bands, output, state, table.qmf_merge_kernel);
}

void qmf_analyze_frame(const float* input, float* const bands[4], QmfState* state) {
  qmf_analyze_frame(input, bands, state, kernels());
}

void qmf_synthesize_frame(const float* const bands[4], float* output, QmfState* state) {
  qmf_synthesize_frame(bands, output, state, kernels());
}

}  // namespace quartet
