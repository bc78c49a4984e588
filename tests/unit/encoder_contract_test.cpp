// What every encoder strategy owes the format, at every rate, stereo mode and
// channel count: each frame is read back by the decoder's parser and decoded,
// the channels lie where the layout puts them within the frame's bytes, and a
// plain signal comes back as itself.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "api/bitrate_config.h"
#include "decoder/decoder.h"
#include "encoder/encoder.h"
#include "encoder/strategy.h"
#include "result.h"
#include "unit/codec_rates.h"

namespace quartet {
namespace {

constexpr int32_t FRAMES = 48;
constexpr int32_t DELAY = 2 * 1024 + 141;

// Silence, a tone, noise bursts over the tone, full-scale rails and a
// channel that falls silent: stationary, transient and extreme frames.
int16_t sample(int32_t frame, int32_t i, int32_t ch, std::mt19937& rng) {
  const double t = (1024.0 * frame + i) / 44100.0;
  const double tone = 6000.0 * std::sin(2.0 * std::numbers::pi * 997.0 * t + ch);
  if (frame < 4) return 0;
  if (frame < 16) return static_cast<int16_t>(tone);
  if (frame < 28) {
    const bool burst = i > 600 && i < 700;
    const double noise =
        burst ? static_cast<double>(static_cast<int32_t>(rng() % 40000) - 20000) : 0;
    return static_cast<int16_t>(tone * 0.3 + noise);
  }
  if (frame < 34) return (rng() & 1) ? 32767 : -32768;
  return ch == 0 ? static_cast<int16_t>(tone) : 0;
}

struct Case {
  int32_t strategy;
  int32_t key;
  int32_t mode;  // 0: the strategy's choice
  int32_t channels;
};

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (int32_t strategy : {ENCODER_REFERENCE, ENCODER_PERCEPTUAL}) {
    for (int32_t key : test::RATE_KEYS) {
      for (int32_t mode : {0, MODE_SEPARATE, MODE_JOINT}) {
        for (int32_t channels : {1, 2}) cases.push_back({strategy, key, mode, channels});
      }
    }
  }
  return cases;
}

void expect_layout(const uint8_t* frame, const CodecConfig& dec, int32_t frame_bytes) {
  const int32_t used0 = dec.channel[0]->used_bytes;
  const int32_t used1 = dec.channel[1]->used_bytes;
  if (dec.stereo_mode == MODE_JOINT) {
    ASSERT_LE(used0 + used1, frame_bytes);
    for (int32_t i = used0 + used1; i < frame_bytes; ++i) ASSERT_EQ(frame[i], FILL_BYTE) << i;
  } else {
    const int32_t half = frame_bytes / 2;
    ASSERT_LE(used0, half);
    ASSERT_LE(used1, half);
    for (int32_t i = used0; i < half; ++i) ASSERT_EQ(frame[i], 0) << i;
    for (int32_t i = half + used1; i < frame_bytes; ++i) ASSERT_EQ(frame[i], 0) << i;
  }
}

// Correlation of the decoded left channel with the source over the tone.
double tone_correlation(const std::vector<int16_t>& in, const std::vector<int16_t>& out) {
  double xy = 0.0, xx = 0.0, yy = 0.0;
  for (int32_t n = 6 * 1024; n < 15 * 1024; ++n) {
    const double x = in[2 * n];
    const double y = out[2 * (n + DELAY)];
    xy += x * y;
    xx += x * x;
    yy += y * y;
  }
  return xy / std::sqrt(xx * yy + 1e-9);
}

TEST(EncoderContract, EveryStrategyWritesFramesTheDecoderReads) {
  for (const Case& c : all_cases()) {
    SCOPED_TRACE(testing::Message()
                 << encoder_strategy(c.strategy)->name << ", " << c.key << " kbit/s, mode "
                 << c.mode << ", " << c.channels << " channel(s)");
    auto enc = std::make_unique<CodecConfig>();
    auto dec = std::make_unique<CodecConfig>();
    ASSERT_EQ(
        build_encoder_config(c.key, c.mode, enc.get(), encoder_strategy(c.strategy), c.channels),
        0);
    ASSERT_TRUE(enc->stereo_mode == MODE_SEPARATE || enc->stereo_mode == MODE_JOINT);
    ASSERT_EQ(build_decoder_config(c.key, enc->stereo_mode, dec.get()), 0);
    const int32_t frame_bytes = enc->frame_bytes;
    std::mt19937 rng(11);
    std::vector<int16_t> in(2048 * (FRAMES + 3));
    std::vector<int16_t> out(in.size());
    std::vector<uint8_t> frame(2048);
    for (int32_t f = 0; f < FRAMES + 3; ++f) {
      for (int32_t i = 0; i < 1024 && f < FRAMES; ++i) {
        in[2048 * f + 2 * i] = sample(f, i, 0, rng);
        // A mono source reaches the encoder as a pair of equal channels.
        in[2048 * f + 2 * i + 1] = c.channels == 1 ? in[2048 * f + 2 * i] : sample(f, i, 1, rng);
      }
      ASSERT_GE(encode_frame(in.data() + 2048 * f, frame.data(), enc.get(), 2048, f), 0) << f;
      ASSERT_EQ(decode_frame(frame.data(), out.data() + 2048 * f, dec.get()), 0) << f;
      expect_layout(frame.data(), *dec, frame_bytes);
    }
    if (c.key >= 132) {
      EXPECT_GT(tone_correlation(in, out), 0.99);
    }
    free_encoder_state(enc.get());
    destroy_decoder(dec.get());
  }
}

// Codes `frames` stereo frames with the perceptual strategy at 132 kbit/s and
// decodes them: `fill` writes frame f's interleaved samples, `seen` looks at
// the decoder after each frame from the fifth on, once the delay is past.
template <typename Fill, typename Seen>
void run_perceptual(int32_t frames, Fill fill, Seen seen) {
  auto enc = std::make_unique<CodecConfig>();
  auto dec = std::make_unique<CodecConfig>();
  ASSERT_EQ(build_encoder_config(132, 0, enc.get(), &PERCEPTUAL_STRATEGY, 2), 0);
  ASSERT_EQ(enc->stereo_mode, MODE_JOINT);
  ASSERT_EQ(build_decoder_config(132, MODE_JOINT, dec.get()), 0);
  std::vector<int16_t> pcm(2048);
  std::vector<int16_t> out(2048);
  std::vector<uint8_t> frame(2048);
  for (int32_t f = 0; f < frames; ++f) {
    fill(f, pcm.data());
    ASSERT_GE(encode_frame(pcm.data(), frame.data(), enc.get(), 2048, f), 0);
    ASSERT_EQ(decode_frame(frame.data(), out.data(), dec.get()), 0);
    if (f >= 4) seen(*dec);
  }
  free_encoder_state(enc.get());
  destroy_decoder(dec.get());
}

double sine(double hz, int32_t frame, int32_t i) {
  return std::sin(2.0 * std::numbers::pi * hz * (1024.0 * frame + i) / 44100.0);
}

// The perceptual strategy divides a joint frame by what each channel needs:
// equal channels leave the second almost nothing, a second channel of its own
// gets a real share.
TEST(PerceptualStrategy, JointFrameGoesWhereTheSignalIs) {
  for (const bool equal : {true, false}) {
    SCOPED_TRACE(equal ? "equal channels" : "independent channels");
    std::mt19937 rng(7);
    int32_t second_bytes = 0;
    run_perceptual(
        12,
        [&](int32_t f, int16_t* pcm) {
          for (int32_t i = 0; i < 1024; ++i) {
            pcm[2 * i] = static_cast<int16_t>(5000.0 * sine(440.0, f, i));
            pcm[2 * i + 1] = equal
                                 ? pcm[2 * i]
                                 : static_cast<int16_t>(static_cast<int32_t>(rng() % 6000) - 3000);
          }
        },
        [&](const CodecConfig& dec) {
          second_bytes = std::max(second_bytes, dec.channel[1]->used_bytes);
        });
    if (equal) {
      EXPECT_LE(second_bytes, 8);
    } else {
      EXPECT_GT(second_bytes, 100);
    }
  }
}

// A large offset needs more precision at the bottom of the spectrum than the
// finest subband quantiser gives; tonal components take the bits for it.
TEST(PerceptualStrategy, AnOffsetTheSubbandsCannotCodeGetsTonalComponents) {
  std::mt19937 rng(3);
  int32_t with_components = 0;
  run_perceptual(
      16,
      [&](int32_t f, int16_t* pcm) {
        for (int32_t i = 0; i < 2048; ++i) {
          const double chord = 3000.0 * sine(440.0, f, i / 2);
          pcm[i] = static_cast<int16_t>(12000.0 + chord + static_cast<int32_t>(rng() % 3) - 1);
        }
      },
      [&](const CodecConfig& dec) {
        if (dec.channel[0]->num_tonal_components > 0) ++with_components;
      });
  EXPECT_GE(with_components, 10);
}

TEST(EncoderContract, StrategiesAreFoundByName) {
  EXPECT_EQ(encoder_strategy(ENCODER_REFERENCE), &REFERENCE_STRATEGY);
  EXPECT_EQ(encoder_strategy(ENCODER_PERCEPTUAL), &PERCEPTUAL_STRATEGY);
  EXPECT_EQ(encoder_strategy(ENCODER_STRATEGIES), nullptr);
}

}  // namespace
}  // namespace quartet
