/*
 * Creates a pair of filter bank states for synthesis and for analysis, checks their starting
 * contents and releases them. Both tests run once per row of DIRECTIONS, which supplies the
 * creation function and the expected numbers. The failure test first counts the allocations of a
 * successful creation, then repeats the creation with each of them made to fail.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "dsp/filter_bank.h"
#include "memory.h"
#include "result.h"

namespace quartet {
namespace {

using Create = int32_t (*)(FilterBankState** states, int32_t channels);

struct Direction {
  const char* name;
  Create create;
  int32_t band_samples;
  float first_tap;  // taps[0] of the prototype the direction uses
  float first_window_value;
};

// The synthesis taps are twice the analysis taps: 2 x -1.46190696e-05 = -2.92381392e-05.
const Direction DIRECTIONS[] = {
    {"synthesis", create_synthesis_filter_banks, DECODER_BAND_BUFFER, -2.92381392e-05f,
     9.4125362e-06f},
    {"analysis", create_analysis_filter_banks, ENCODER_BAND_BUFFER, -1.46190696e-05f,
     9.41235885e-06f},
};

class FilterBankTest : public ::testing::TestWithParam<Direction> {};

TEST_P(FilterBankTest, BuildsZeroedStatesSharingPrototypeAndWindow) {
  const Direction& d = GetParam();
  FilterBankState* states[2] = {};
  ASSERT_EQ(d.create(states, 2), 0);
  for (FilterBankState* s : states) {
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->qmf, nullptr);
    ASSERT_NE(s->transform, nullptr);
    for (int32_t i = 0; i < d.band_samples; ++i) ASSERT_EQ(s->band_buffer[i], 0.0f);
    for (float v : s->transform->history) ASSERT_EQ(v, 0.0f);
    for (float v : s->qmf->line_full) ASSERT_EQ(v, 0.0f);
  }
  // Pointers are compared, not contents: the channels of one creation share their tables, so the
  // release must not free them once per channel.
  EXPECT_EQ(states[0]->qmf->prototype, states[1]->qmf->prototype);
  EXPECT_EQ(states[0]->transform->window, states[1]->transform->window);
  EXPECT_EQ(states[0]->qmf->prototype->tap_count, 48);
  EXPECT_FLOAT_EQ(states[0]->qmf->prototype->taps[0], d.first_tap);
  EXPECT_FLOAT_EQ(states[0]->transform->window[0], d.first_window_value);
  EXPECT_EQ(free_filter_banks(states, 2), 0);
  EXPECT_EQ(states[0], nullptr);
  EXPECT_EQ(states[1], nullptr);
}

// Every allocation of the creation fails in turn; the release then frees what
// exists (leaks show under the leak checker of a sanitised build).
TEST_P(FilterBankTest, FailedCreationAtEveryAllocationIsReleasable) {
  const Direction& d = GetParam();
  const uint64_t before = mem_allocation_count();
  FilterBankState* probe[2] = {};
  ASSERT_EQ(d.create(probe, 2), 0);
  const uint64_t allocations = mem_allocation_count() - before;
  ASSERT_EQ(free_filter_banks(probe, 2), 0);

  // Each round must allocate as often as the probe did. A table kept from an earlier creation
  // would let the last rounds succeed, and the test would fail.
  for (uint64_t n = 1; n <= allocations; ++n) {
    FilterBankState* states[2] = {};
    mem_fail_after(n);
    EXPECT_EQ(d.create(states, 2), RC_FAIL) << "allocation " << n;
    // Reset before the release, so that no pending failure carries over into the next round.
    mem_fail_after(0);
    EXPECT_EQ(free_filter_banks(states, 2), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Directions, FilterBankTest, ::testing::ValuesIn(DIRECTIONS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quartet
