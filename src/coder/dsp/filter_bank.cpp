// The per-channel filter-bank states: QMF lines, transform state and band samples.
#include "dsp/filter_bank.h"

#include <cstdint>

#include "memory.h"
#include "result.h"

namespace quartet {

namespace {

// Bound of the fixed-size gathering arrays; the codec always runs two channels.
constexpr int32_t MAX_FILTER_BANK_CHANNELS = 8;

using CreateQmf = int32_t (*)(QmfState** states, int32_t channels);
using CreateTransform = int32_t (*)(TransformState** states, int32_t channels);

// The records come first so that every later allocation is attached to one of
// them at once: a creation that stops part-way leaves nothing unreachable.
int32_t create_filter_banks(FilterBankState** states, int32_t channels, int32_t band_samples,
                            CreateQmf create_qmf, CreateTransform create_transform) {
  // The upper bound also protects the gathering arrays on the stack below. A count of 0 or 9 fails
  // here with states untouched.
  if (channels < 1 || channels > MAX_FILTER_BANK_CHANNELS) return RC_FAIL;
  // Every slot is nulled before the first allocation, so after an early return free_filter_banks
  // can tell the slots that were never reached from real records.
  for (int32_t c = 0; c < channels; ++c) states[c] = nullptr;
  for (int32_t c = 0; c < channels; ++c) {
    states[c] = mem_new_zeroed<FilterBankState>();
    if (states[c] == nullptr) return RC_FAIL;
    states[c]->band_buffer = mem_new_zeroed<float>(static_cast<std::size_t>(band_samples));
    if (states[c]->band_buffer == nullptr) return RC_FAIL;
  }

  // Starts as nulls, so a slot that a failing create_qmf leaves unset is attached as null and not
  // as an indeterminate pointer.
  QmfState* qmf[MAX_FILTER_BANK_CHANNELS] = {};
  const int32_t qmf_result = create_qmf(qmf, channels);
  // Attached before the result is tested: whatever was created ahead of a failure then belongs to
  // a record and can still be released through it.
  for (int32_t c = 0; c < channels; ++c) states[c]->qmf = qmf[c];
  if (qmf_result == RC_FAIL) return RC_FAIL;

  TransformState* transform[MAX_FILTER_BANK_CHANNELS] = {};
  const int32_t transform_result = create_transform(transform, channels);
  for (int32_t c = 0; c < channels; ++c) states[c]->transform = transform[c];
  if (transform_result == RC_FAIL) return RC_FAIL;
  return 0;
}

}  // namespace

// After RC_FAIL from an allocation or a create step, the part already built stays in states, for
// free_filter_banks to release with the same channel count.
int32_t create_synthesis_filter_banks(FilterBankState** states, int32_t channels) {
  return create_filter_banks(states, channels, DECODER_BAND_BUFFER, create_qmf_synthesis_states,
                             create_inverse_transform_states);
}

int32_t create_analysis_filter_banks(FilterBankState** states, int32_t channels) {
  return create_filter_banks(states, channels, ENCODER_BAND_BUFFER, create_qmf_analysis_states,
                             create_forward_transform_states);
}

int32_t free_filter_banks(FilterBankState** states, int32_t channels) {
  if (channels < 1 || channels > MAX_FILTER_BANK_CHANNELS) return RC_FAIL;
  QmfState* qmf[MAX_FILTER_BANK_CHANNELS] = {};
  TransformState* transform[MAX_FILTER_BANK_CHANNELS] = {};
  for (int32_t c = 0; c < channels; ++c) {
    // Null slots are skipped, which lets this run on a set whose creation stopped part-way; their
    // entries in both arrays stay null.
    if (states[c] == nullptr) continue;
    qmf[c] = states[c]->qmf;
    transform[c] = states[c]->transform;
  }
  free_qmf_states(qmf, channels);
  free_transform_states(transform, channels);
  // The records go last because the pointers gathered above were read from them. Nulling each slot
  // makes a repeated call find no record to free twice.
  for (int32_t c = 0; c < channels; ++c) {
    if (states[c] == nullptr) continue;
    mem_free(states[c]->band_buffer);
    mem_free(states[c]);
    states[c] = nullptr;
  }
  return 0;
}

}  // namespace quartet
