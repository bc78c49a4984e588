// Coded round trips through the exported functions: the codec's delay, the
// quality of tonal signals, the band limit of noise and exact silence, at
// several rates and both stereo modes. The floors were measured on this
// implementation (a few dB below the measured values) and guard against
// regressions; the test prints the measured table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "encoder_signals.h"

namespace quartet {
namespace {

using test::Codec;
using test::StereoSignal;

constexpr int32_t FRAMES = 40;
constexpr int32_t N = FRAMES * test::FRAME;
constexpr int32_t DELAY = QUARTET_DELAY_SAMPLES;  // as the header states it
constexpr int32_t FROM = 4 * test::FRAME;         // skip the start-up
constexpr int32_t TO = N - 2 * test::FRAME;
constexpr double SWEEP_LOW = 50;
constexpr double SWEEP_HIGH = 16000;

enum class Measure { kSnr, kSweepSnr, kBandEdge, kSilence };

struct SignalCase {
  const char* name;
  Measure measure;
  std::function<StereoSignal()> make;
  // Floors by rate (96, 192, 384, 848, 1024 bytes), separate then joint:
  // dB for the signal-to-noise ratios, Hz for the 99.9 % energy edge of noise;
  // none for silence.
  double floor[5][2];
};

StereoSignal two_tones() {
  auto a = test::sine(N, 440, 6000);
  const auto b = test::sine(N, 3000, 6000);
  for (int32_t i = 0; i < N; ++i) a[i] += b[i];
  return test::same_both(a);
}

StereoSignal unequal_channels() {
  StereoSignal s = test::same_both(test::sine(N, 500, 9000));
  s.right = test::same_both(test::sine(N, 2500, 5000)).right;
  return s;
}

const std::vector<SignalCase>& signals() {
  static const std::vector<SignalCase> cases = {
      {"sine 1 kHz",
       Measure::kSnr,
       [] { return test::same_both(test::sine(N, 1000, 10000)); },
       {{60, 68}, {68, 68}, {68, 68}, {68, 68}, {68, 68}}},
      {"sweep",
       Measure::kSweepSnr,
       [] { return test::same_both(test::sweep(N, SWEEP_LOW, SWEEP_HIGH, 8000)); },
       {{13, 23}, {34, 30}, {57, 58}, {58, 58}, {58, 58}}},
      {"two tones", Measure::kSnr, two_tones, {{38, 63}, {63, 63}, {63, 63}, {63, 63}, {63, 63}}},
      {"stereo L/R",
       Measure::kSnr,
       unequal_channels,
       {{48, -3}, {61, 35}, {61, 59}, {61, 59}, {61, 59}}},
      {"click train",
       Measure::kSnr,
       [] { return test::same_both(test::click_train(N, 4410, 20000)); },
       {{-2, -1}, {-1, 0}, {1, 1}, {21, 28}, {25, 32}}},
      {"white noise",
       Measure::kBandEdge,
       [] { return test::same_both(test::white_noise(N, 3000, 7)); },
       {{2900, 5800}, {7800, 11700}, {16100, 16100}, {20900, 20900}, {20900, 20900}}},
      {"pink noise",
       Measure::kBandEdge,
       [] { return test::same_both(test::pink_noise(N, 3000, 8)); },
       {{2900, 5500}, {7700, 11700}, {15700, 15700}, {20700, 20700}, {20700, 20700}}},
      {"silence",
       Measure::kSilence,
       [] { return test::same_both(std::vector<double>(N, 0.0)); },
       {}},
  };
  return cases;
}

constexpr int32_t RATE_BYTES[5] = {96, 192, 384, 848, 1024};  // 33, 66, 132, 292, 352 kbit/s
constexpr int32_t MODES[2] = {MODE_SEPARATE, MODE_JOINT};
// Top of the coded subbands of channel 0, in Hz: the band limit rounded up to a subband.
constexpr double CODED_TOP_HZ[5][2] = {{160 * 22050.0 / 1024, 256 * 22050.0 / 1024},
                                       {384 * 22050.0 / 1024, 576 * 22050.0 / 1024},
                                       {768 * 22050.0 / 1024, 768 * 22050.0 / 1024},
                                       {22050, 22050},
                                       {22050, 22050}};
// The QMF band above the last coded one is not cancelled: its transition band leaks.
constexpr double LEAKAGE_HZ = 1000;

// The part of the sweep whose frequency lies below 90 % of the coded top.
void sweep_range(double top_hz, int32_t* from, int32_t* to) {
  const double limit = std::min(0.9 * top_hz, SWEEP_HIGH);
  *from = FROM;
  // Instantaneous frequency f0 + (f1 - f0) t / T.
  const double end = (limit - SWEEP_LOW) / (SWEEP_HIGH - SWEEP_LOW) * N;
  *to = std::min(TO, static_cast<int32_t>(end));
}

TEST(EncoderRoundTrip, DelayIsTwoFramesAndTheFilterBanks) {
  const StereoSignal noise = test::same_both(test::white_noise(12 * test::FRAME, 3000, 3));
  const StereoSignal clicks = test::same_both(test::click_train(12 * test::FRAME, 1500, 20000));
  for (int32_t bytes : {96, 384, 1024}) {
    for (int32_t mode : MODES) {
      for (const StereoSignal* in : {&noise, &clicks}) {
        StereoSignal out;
        ASSERT_TRUE(test::round_trip(*in, Codec{bytes, mode}, &out));
        EXPECT_EQ(test::best_lag(in->left, out.left, 3 * test::FRAME), DELAY)
            << bytes << " " << mode;
      }
    }
  }
}

// A one-channel stream is coded as a pair of equal channels: it comes back as
// well as the same signal in both channels of a stereo stream.
TEST(EncoderRoundTrip, MonoStreamMatchesEqualStereoChannels) {
  const StereoSignal in = test::same_both(test::sine(N, 1000, 10000));
  for (int32_t bytes : {96, 384}) {
    StereoSignal mono;
    StereoSignal stereo;
    ASSERT_TRUE(test::round_trip(in, Codec{bytes, 0}, &mono, 1));
    ASSERT_TRUE(test::round_trip(in, Codec{bytes, 0}, &stereo, 2));
    ASSERT_EQ(mono.left.size(), stereo.left.size());
    EXPECT_EQ(mono.left, stereo.left) << bytes;
    EXPECT_GE(test::snr_db(in.left, mono.left, DELAY, FROM, TO), 68.0) << bytes;
  }
}

TEST(EncoderRoundTrip, SignalsAtSeveralRatesAndBothModes) {
  std::printf("%-12s %-22s %-22s %-22s %-22s %-22s\n", "signal", "33 sep / joint", "66 sep / joint",
              "132 sep / joint", "292 sep / joint", "352 sep / joint");
  for (const SignalCase& sc : signals()) {
    const StereoSignal in = sc.make();
    std::string line;
    for (int32_t r = 0; r < 5; ++r) {
      for (int32_t m = 0; m < 2; ++m) {
        StereoSignal out;
        ASSERT_TRUE(test::round_trip(in, Codec{RATE_BYTES[r], MODES[m]}, &out));
        char cell[32];
        switch (sc.measure) {
          case Measure::kSnr:
          case Measure::kSweepSnr: {
            int32_t from = FROM;
            int32_t to = TO;
            if (sc.measure == Measure::kSweepSnr) sweep_range(CODED_TOP_HZ[r][m], &from, &to);
            const double snr = std::min(test::snr_db(in.left, out.left, DELAY, from, to),
                                        test::snr_db(in.right, out.right, DELAY, from, to));
            EXPECT_GE(snr, sc.floor[r][m]) << sc.name << " " << RATE_BYTES[r] << " " << MODES[m];
            std::snprintf(cell, sizeof cell, "%6.1f dB", snr);
            break;
          }
          case Measure::kBandEdge: {
            const double edge = test::energy_edge_hz(out.left, FROM + DELAY, TO + DELAY, 0.999);
            EXPECT_GE(edge, sc.floor[r][m]) << sc.name << " " << RATE_BYTES[r];
            EXPECT_LE(edge, CODED_TOP_HZ[r][m] + LEAKAGE_HZ) << sc.name << " " << RATE_BYTES[r];
            std::snprintf(cell, sizeof cell, "%6.0f Hz", edge);
            break;
          }
          case Measure::kSilence: {
            const bool silent =
                std::all_of(out.left.begin(), out.left.end(), [](int16_t v) { return v == 0; }) &&
                std::all_of(out.right.begin(), out.right.end(), [](int16_t v) { return v == 0; });
            EXPECT_TRUE(silent) << RATE_BYTES[r] << " " << MODES[m];
            std::snprintf(cell, sizeof cell, "%9s", silent ? "exact" : "NOT ZERO");
            break;
          }
        }
        line += cell;
        line += m == 0 ? " / " : "    ";
      }
    }
    std::printf("%-12s %s\n", sc.name, line.c_str());
  }
}

StereoSignal full_scale_square() {
  std::vector<double> x(N);
  for (int32_t i = 0; i < N; ++i) x[i] = (i / 50) % 2 == 0 ? 32767 : -32767;  // 441 Hz
  return test::same_both(x);
}

StereoSignal clipping_noise() {
  std::vector<double> x = test::white_noise(N, 30000, 9);
  for (double& v : x) v = v >= 0 ? 32767 : -32768;
  return test::same_both(x);
}

StereoSignal full_scale_impulses() {
  std::vector<double> x(N, 0.0);
  x[N / 3] = 32767;
  x[2 * N / 3] = -32768;
  return test::same_both(x);
}

// Full-scale input reaches the top of the scale-factor range; it must still
// code into valid frames and come back. Floors by rate and mode, measured.
struct FullScaleFloor {
  double square_db;
  double noise_db;
  int32_t impulse_peak;
};
constexpr FullScaleFloor FULL_SCALE_FLOOR[5][2] = {{{10, -2, 3000}, {11, -2, 6600}},
                                                   {{13, -1, 7700}, {17, 0, 12500}},
                                                   {{21, 1, 17500}, {21, 1, 16500}},
                                                   {{40, 13, 32000}, {45, 17, 32000}},
                                                   {{45, 14, 32000}, {45, 24, 32000}}};

TEST(EncoderRoundTrip, FullScaleSignals) {
  const StereoSignal square = full_scale_square();
  const StereoSignal noise = clipping_noise();
  const StereoSignal impulses = full_scale_impulses();
  for (int32_t r = 0; r < 5; ++r) {
    for (int32_t m = 0; m < 2; ++m) {
      const Codec codec{RATE_BYTES[r], MODES[m]};
      const FullScaleFloor& floor = FULL_SCALE_FLOOR[r][m];
      StereoSignal out;
      ASSERT_TRUE(test::round_trip(square, codec, &out));
      const double square_snr = test::snr_db(square.left, out.left, DELAY, FROM, TO);
      EXPECT_GE(square_snr, floor.square_db) << RATE_BYTES[r] << " " << MODES[m];
      ASSERT_TRUE(test::round_trip(noise, codec, &out));
      const double noise_snr = test::snr_db(noise.left, out.left, DELAY, FROM, TO);
      EXPECT_GE(noise_snr, floor.noise_db) << RATE_BYTES[r] << " " << MODES[m];
      ASSERT_TRUE(test::round_trip(impulses, codec, &out));
      const auto near = [&](int32_t at) { return out.left.begin() + at + DELAY - 100; };
      const int32_t peak = *std::max_element(near(N / 3), near(N / 3) + 200);
      const int32_t trough = *std::min_element(near(2 * N / 3), near(2 * N / 3) + 200);
      EXPECT_GE(peak, floor.impulse_peak) << RATE_BYTES[r] << " " << MODES[m];
      EXPECT_LE(trough, -floor.impulse_peak) << RATE_BYTES[r] << " " << MODES[m];
      std::printf("%5d %2d square %6.1f dB  clipping noise %6.1f dB  impulses %6d %6d\n",
                  RATE_BYTES[r], MODES[m], square_snr, noise_snr, peak, trough);
    }
  }
}

}  // namespace
}  // namespace quartet
