// Creation and release of the per-channel transform states and their shared window.
#include <cstdint>

#include "dsp/dct4_fast.h"
#include "dsp/transform.h"
#include "memory.h"
#include "result.h"

namespace quartet {

namespace {

constexpr int32_t WINDOW_LENGTH = 512;
constexpr double WINDOW_EXPONENT = 1.0;

using BuildWindow = int32_t (*)(int32_t n, double exponent, float* window);

// A failure leaves every allocation reachable from states[0..channels-1]
// (entries not reached stay null), so free_transform_states can release it.
int32_t create_transform_states(TransformState** states, int32_t channels, BuildWindow build) {
  if (channels < 1) return RC_FAIL;
  for (int32_t c = 0; c < channels; ++c) {
    states[c] = mem_new_zeroed<TransformState>();
    if (states[c] == nullptr) return RC_FAIL;
  }
  float* window = mem_new_zeroed<float>(WINDOW_LENGTH);
  if (window == nullptr) return RC_FAIL;
  for (int32_t c = 0; c < channels; ++c) states[c]->window = window;
  if (build(WINDOW_LENGTH, WINDOW_EXPONENT, window) == RC_FAIL) return RC_FAIL;
  dct4_fast_tables();  // built here, not in the first frame
  return 0;
}

}  // namespace

int32_t create_inverse_transform_states(TransformState** states, int32_t channels) {
  return create_transform_states(states, channels, build_synthesis_window);
}

int32_t create_forward_transform_states(TransformState** states, int32_t channels) {
  return create_transform_states(states, channels, build_window);
}

void free_transform_states(TransformState** states, int32_t channels) {
  if (channels < 1) return;
  if (states[0] != nullptr) mem_free(const_cast<float*>(states[0]->window));
  for (int32_t c = 0; c < channels; ++c) {
    mem_free(states[c]);
    states[c] = nullptr;
  }
}

}  // namespace quartet
