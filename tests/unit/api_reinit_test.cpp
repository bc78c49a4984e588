// Initialising an initialised handle again: a call refused by its first
// checks leaves the previous stream working; a later refusal has released it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "quartet.h"

namespace {

// Starts a stream on an encoder and a decoder, has a second initialisation refused on each, and
// then finds out which of them still works. An untouched pair with the same settings supplies the
// expected samples. Each handle under test then runs with a new partner, so a failure can be
// pinned on one side. The refusal itself is expected in every case; only the survival of the old
// stream varies.
constexpr int32_t BYTES = 192;

struct Reinit {
  const char* name;
  int32_t samples, channels, frame_bits;
  bool keeps_stream_encoder, keeps_stream_decoder;
};

void PrintTo(const Reinit& c, std::ostream* out) { *out << c.name; }

std::vector<int16_t> tone() {
  std::vector<int16_t> pcm(2048);
  // A sawtooth from -1000 to 999: index 54 gives 1998 - 1000 = 998, and index 55 wraps to 35 -
  // 1000 = -965.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t((i * 37) % 2000 - 1000);
  return pcm;
}

// Three frames through the encoder, then through the decoder; empty when a handle no longer works.
std::vector<int16_t> run_frames(void* encoder, void* decoder) {
  std::vector<int16_t> pcm = tone(), out;
  // The encoder's result is ignored, so one that writes nothing leaves this filler for the
  // decoder, and the outcome then differs from the expected samples.
  std::vector<uint8_t> frame(BYTES, 0xA5);
  for (int f = 0; f < 3; ++f) {
    mqEncode(encoder, pcm.data(), frame.data());
    std::vector<int16_t> decoded(2048);
    if (mqDecode(decoder, frame.data(), 0, decoded.data()) != 0) return {};
    out.insert(out.end(), decoded.begin(), decoded.end());
  }
  return out;
}

class Reinitialise : public ::testing::TestWithParam<Reinit> {};

TEST_P(Reinitialise, KeepsOrReleasesThePreviousStream) {
  const Reinit c = GetParam();
  void *encoder = nullptr, *decoder = nullptr, *fresh_encoder = nullptr, *fresh_decoder = nullptr;
  for (void** h : {&encoder, &fresh_encoder}) ASSERT_EQ(OpenEncoder(h), 0);
  for (void** h : {&decoder, &fresh_decoder}) ASSERT_EQ(OpenDecoder(h), 0);
  for (void* h : {encoder, fresh_encoder})
    ASSERT_EQ(mqInitEncoder(h, 2048, 2, MODE_SEPARATE, BYTES * 8, 44100), 0);
  for (void* h : {decoder, fresh_decoder})
    ASSERT_EQ(mqInitDecoder(h, 2048, 2, MODE_SEPARATE, BYTES * 8, 44100), 0);

  EXPECT_NE(mqInitEncoder(encoder, c.samples, c.channels, 0, c.frame_bits, 44100), 0);
  EXPECT_NE(mqInitDecoder(decoder, c.samples, c.channels, 0, c.frame_bits, 44100), 0);
  const std::vector<int16_t> expected = run_frames(fresh_encoder, fresh_decoder);
  ASSERT_FALSE(expected.empty());
  // Each handle on its own against a fresh partner.
  void *check_encoder = nullptr, *check_decoder = nullptr;
  ASSERT_EQ(OpenEncoder(&check_encoder), 0);
  ASSERT_EQ(OpenDecoder(&check_decoder), 0);
  ASSERT_EQ(mqInitEncoder(check_encoder, 2048, 2, MODE_SEPARATE, BYTES * 8, 44100), 0);
  ASSERT_EQ(mqInitDecoder(check_decoder, 2048, 2, MODE_SEPARATE, BYTES * 8, 44100), 0);
  // The encoder is judged by exact samples, the decoder below only by whether it accepts all three
  // frames. Each check handle serves one run, so it starts without history.
  EXPECT_EQ(run_frames(encoder, check_decoder) == expected, c.keeps_stream_encoder);
  EXPECT_EQ(!run_frames(check_encoder, decoder).empty(), c.keeps_stream_decoder);
  for (void* h : {encoder, fresh_encoder, check_encoder}) {
    mqFreeEncoder(h);
    CloseEncoder(h);
  }
  for (void* h : {decoder, fresh_decoder, check_decoder}) {
    mqFreeDecoder(h);
    CloseDecoder(h);
  }
}

// The two directions can disagree: zero frame bits costs only the decoder its stream, and 1540
// bits, not a multiple of 8, only the encoder. 384 bits are whole bytes, yet both lose theirs. The
// names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Calls, Reinitialise,
    ::testing::Values(Reinit{"ThreeChannels", 3072, 3, BYTES * 8, true, true},
                      Reinit{"SamplesNotOfTheLayout", 1024, 2, BYTES * 8, true, true},
                      Reinit{"FrameBitsZero", 2048, 2, 0, true, false},  // 0 is a multiple of 8
                      Reinit{"FrameBitsNotBytes", 2048, 2, BYTES * 8 + 4, false, true},
                      Reinit{"FrameSizeNotARate", 2048, 2, 48 * 8, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
