// Full-scale and pathological input at every rate and mode: every frame fits
// its budget (encode_frame succeeds) and decodes.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "api/bitrate_config.h"
#include "decoder/decoder.h"
#include "encoder/encoder.h"
#include "quartet.h"
#include "unit/codec_rates.h"

namespace quartet {
namespace {

constexpr int32_t FRAMES_PER_KIND = 10;

enum class Extreme { RandomRails, SquareSweep, Impulse, WhiteNoise, PulseTrain, FlipFlop };

// Index i runs over interleaved values, so i / 2 is the time step and both channels are equal in
// the periodic shapes. The frame argument is the running number within one rate and mode, not
// within one kind.
int16_t sample(Extreme kind, int32_t frame, int32_t i, std::mt19937& rng) {
  switch (kind) {
    case Extreme::RandomRails:
      return (rng() & 1) ? 32767 : -32768;
    case Extreme::SquareSweep:
      // The half-period is 1 + frame % 50 time steps. As the second kind, this one sees frames 10
      // to 19, so half-periods of 11 to 20 steps.
      return ((i / 2) / (1 + frame % 50)) % 2 ? 32767 : -32768;
    case Extreme::Impulse:
      return i < 2 ? 32767 : 0;
    case Extreme::WhiteNoise:
      return static_cast<int16_t>(static_cast<int32_t>(rng() % 65536) - 32768);
    case Extreme::PulseTrain:
      // One time step in 32 drops to the negative rail.
      return (i % 64 < 2) ? -32768 : 32767;
    case Extreme::FlipFlop:
      // Constant within a frame, so the full-scale jump falls on the frame boundary.
      return (frame % 2) ? 32767 : -32768;
  }
  return 0;
}

TEST(EncoderExtremes, EveryFrameFitsAndDecodes) {
  const Extreme kinds[] = {Extreme::RandomRails, Extreme::SquareSweep, Extreme::Impulse,
                           Extreme::WhiteNoise,  Extreme::PulseTrain,  Extreme::FlipFlop};
  std::mt19937 rng(5);
  std::vector<int16_t> pcm(2048);
  std::vector<int16_t> out(2048);
  std::vector<uint8_t> frame(2048);
  for (int32_t key : test::RATE_KEYS) {
    for (int32_t mode : {MODE_SEPARATE, MODE_JOINT}) {
      SCOPED_TRACE(testing::Message() << key << " kbit/s, mode " << mode);
      auto enc = std::make_unique<CodecConfig>();
      auto dec = std::make_unique<CodecConfig>();
      ASSERT_EQ(build_encoder_config(key, mode, enc.get()), 0);
      ASSERT_EQ(build_decoder_config(key, mode, dec.get()), 0);
      int32_t f = 0;
      for (Extreme kind : kinds) {
        // f is not reset between kinds: one encoder and one decoder run through all 60 frames in
        // order, so each new signal meets the state left by the last.
        for (int32_t n = 0; n < FRAMES_PER_KIND; ++n, ++f) {
          for (int32_t i = 0; i < 2048; ++i) pcm[i] = sample(kind, f, i, rng);
          ASSERT_EQ(encode_frame(pcm.data(), frame.data(), enc.get(), 2048, f), 0) << f;
          ASSERT_EQ(decode_frame(frame.data(), out.data(), dec.get()), 0) << f;
        }
      }
      free_encoder_state(enc.get());
      destroy_decoder(dec.get());
    }
  }
}

}  // namespace
}  // namespace quartet
