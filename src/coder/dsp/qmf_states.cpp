// Creation and release of the per-channel QMF states and their shared prototype.
#include <cstdint>

#include "dsp/qmf.h"
#include "memory.h"
#include "result.h"

namespace quartet {

namespace {

using BuildPrototype = int32_t (*)(int32_t tap_count, float* taps);

// A failure leaves every allocation reachable from states[0..channels-1]
// (entries not reached stay null), so free_qmf_states can release it.
int32_t create_qmf_states(QmfState** states, int32_t channels, BuildPrototype build) {
  if (channels < 1) return RC_FAIL;
  auto* prototype = mem_new_zeroed<QmfPrototype>();
  if (prototype == nullptr) return RC_FAIL;
  for (int32_t c = 0; c < channels; ++c) {
    states[c] = mem_new_zeroed<QmfState>();
    if (states[c] == nullptr) {
      if (c == 0) mem_free(prototype);  // nothing else refers to it yet
      return RC_FAIL;
    }
    states[c]->prototype = prototype;
  }
  prototype->tap_count = QMF_TAPS;
  prototype->taps = mem_new_zeroed<float>(QMF_TAPS);
  if (prototype->taps == nullptr) return RC_FAIL;
  return build(QMF_TAPS, prototype->taps) == RC_FAIL ? RC_FAIL : 0;
}

}  // namespace

int32_t create_qmf_analysis_states(QmfState** states, int32_t channels) {
  return create_qmf_states(states, channels, build_qmf_analysis_prototype);
}

int32_t create_qmf_synthesis_states(QmfState** states, int32_t channels) {
  return create_qmf_states(states, channels, build_qmf_synthesis_prototype);
}

void free_qmf_states(QmfState** states, int32_t channels) {
  if (channels < 1) return;
  if (states[0] != nullptr && states[0]->prototype != nullptr) {
    mem_free(states[0]->prototype->taps);
    mem_free(states[0]->prototype);
  }
  for (int32_t c = 0; c < channels; ++c) {
    mem_free(states[c]);
    states[c] = nullptr;
  }
}

}  // namespace quartet
