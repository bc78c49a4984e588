// The QMF kernels of the processor choice that no tier of this machine
// installs (the family-5 forms), and the fixed-point merge against its model
// in depth, held against the generic form or the model directly. The kernels
// a tier installs (the SSE split among them) are checkasm's.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dsp/qmf.h"
#include "kernel_table.h"
#include "platform/qmf_kernels.h"
#include "platform/target.h"
#include "support/fixed_merge_model.h"

namespace quartet {
namespace {

using test::FixedMergeModel;

using Taps = std::array<float, 48>;

// Runs each processor-specific split and merge kernel beside a reference on the same input for
// several frames, each with its own line storage, so that an error in the carried history shows in
// later frames. The splits are held to rounding bounds scaled by the size of the summed products,
// and the family 5 merge to exact equality with the generic one. The fixed-point merge is compared
// bit for bit with a plain integer model and within a few units with the generic tree. Its first
// level writes Q14 integers into float storage and its final level reads them back, so the two
// must be used together.
Taps prototype(int32_t (*build)(int32_t, float*)) {
  Taps taps{};
  // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
  EXPECT_EQ(build(48, taps.data()), 0);
  return taps;
}

Taps encoder_taps() { return prototype(build_qmf_analysis_prototype); }
Taps decoder_taps() { return prototype(build_qmf_synthesis_prototype); }

// A line's storage followed by a guard zone that no kernel may touch.
constexpr int32_t GUARD = 16;
constexpr float GUARD_VALUE = -12345.678f;

struct GuardedBuffer {
  // The first size elements start at zero, which means silent history for a line. The resize then
  // gives the guard value to the added elements only.
  explicit GuardedBuffer(int32_t size) : size(size), storage(static_cast<size_t>(size), 0.0f) {
    storage.resize(static_cast<size_t>(size + GUARD), GUARD_VALUE);
  }
  float* data() { return storage.data(); }
  // The exact comparison is intended, since an untouched value keeps its bits. Only writes within
  // 16 floats past the end are noticed, not those before the start.
  bool guard_intact() const {
    for (int32_t i = size; i < size + GUARD; ++i) {
      if (storage[i] != GUARD_VALUE) return false;
    }
    return true;
  }
  int32_t size;
  std::vector<float> storage;
};

// The new samples plus 47 values of history for 48 taps: 1024 + 47 = 1071 and 512 + 47 = 559. Any
// count other than 1024 gets the small size, so only these two may be passed.
int32_t line_size(int32_t count) { return count == 1024 ? 1071 : 559; }

// The distance from the magnitude to the next larger float: 2^-23 for 1.0 and 2^-9 for 20000. For
// zero it is the smallest subnormal, so the result is never zero for a finite value.
float float_ulp(float value) {
  const float magnitude = std::fabs(value);
  return std::nextafter(magnitude, INFINITY) - magnitude;
}

enum class Signal { kRandom, kSilence, kImpulse, kNyquist, kFullScaleDc, kTiny, kHuge };

struct NamedSignal {
  Signal signal;
  const char* name;
};

constexpr NamedSignal SIGNALS[] = {
    {Signal::kRandom, "Random"},
    {Signal::kSilence, "Silence"},
    {Signal::kImpulse, "Impulse"},
    {Signal::kNyquist, "Nyquist"},
    {Signal::kFullScaleDc, "FullScaleDc"},
    {Signal::kTiny, "Tiny"},
    {Signal::kHuge, "Huge"},
};

const char* signal_name(Signal signal) {
  for (const NamedSignal& s : SIGNALS) {
    if (s.signal == signal) return s.name;
  }
  return "Unknown";
}

// One call's worth of samples; frame numbers continue a signal across calls.
std::vector<float> make_frame(Signal signal, int32_t frame, int32_t size, std::mt19937& rng) {
  std::vector<float> samples(size, 0.0f);
  std::uniform_real_distribution<float> full(-32768.0f, 32768.0f);
  for (int32_t i = 0; i < size; ++i) {
    switch (signal) {
      case Signal::kRandom:
        samples[i] = full(rng);
        break;
      case Signal::kSilence:
        break;
      case Signal::kImpulse:
        // A single one in frame 0 only. The later frames are silent, so whatever they put out
        // comes from the history.
        samples[i] = (frame == 0 && i == 5) ? 1.0f : 0.0f;
        break;
      case Signal::kNyquist:
        // Each frame has an even size, so the alternation runs on across the frame boundary
        // without a break.
        samples[i] = (i % 2 == 0) ? 32767.0f : -32768.0f;
        break;
      case Signal::kFullScaleDc:
        samples[i] = 32767.0f;
        break;
      case Signal::kTiny:
        samples[i] = full(rng) * 1e-9f;
        break;
      case Signal::kHuge:
        // Up to about 3.3e10, far outside the 16-bit range, so a float kernel that limits or
        // converts to integers on the way would be found.
        samples[i] = full(rng) * 1e6f;
        break;
    }
  }
  return samples;
}

struct KernelCase {
  Signal signal;
  int32_t count;
};

std::string case_name(const testing::TestParamInfo<KernelCase>& info) {
  return std::string(signal_name(info.param.signal)) + "_" + std::to_string(info.param.count);
}

std::vector<KernelCase> all_cases() {
  std::vector<KernelCase> cases;
  for (const NamedSignal& s : SIGNALS) {
    for (int32_t count : {1024, 512}) cases.push_back({s.signal, count});
  }
  return cases;
}

constexpr int32_t FRAMES = 4;  // enough calls to carry history across three boundaries

// --- split ---------------------------------------------------------------

// Runs one split kernel over consecutive frames, keeping its own line.
struct SplitRun {
  SplitRun(QmfSplitKernel kernel, int32_t count)
      : kernel(kernel), count(count), line(line_size(count)), low(count / 2), high(count / 2) {}
  void call(const std::vector<float>& input, const Taps& taps) {
    kernel(input.data(), low.data(), high.data(), count, line.data(), taps.data());
  }
  QmfSplitKernel kernel;
  int32_t count;
  GuardedBuffer line;
  GuardedBuffer low;
  GuardedBuffer high;
};

// sum |taps[i] * window[i]| over output k's window of the generic line: the
// scale of the rounding a sum of these products may carry.
double window_magnitude(SplitRun& generic, const Taps& taps, int32_t k) {
  // Call this after the generic kernel has run on the frame, because it reads the window from that
  // kernel's line. Output k starts at 2 * k, so for count 1024 the last one, k = 511, covers 1022
  // to 1069 and stays inside the 1071 values.
  double magnitude = 0.0;
  for (int32_t i = 0; i < 48; ++i) {
    magnitude += std::fabs(static_cast<double>(taps[i]) * generic.line.data()[2 * k + i]);
  }
  return magnitude;
}

class SplitKernelCheck : public testing::TestWithParam<KernelCase> {};

// Within relative_bound of the summed magnitudes, plus one unit in the last place.
void check_split(QmfSplitKernel kernel, double relative_bound) {
  const KernelCase param = SplitKernelCheck::GetParam();
  const Taps taps = encoder_taps();
  std::mt19937 rng(1234 + param.count);
  SplitRun generic(qmf_split_generic, param.count);
  SplitRun specific(kernel, param.count);
  for (int32_t frame = 0; frame < FRAMES; ++frame) {
    const std::vector<float> input = make_frame(param.signal, frame, param.count, rng);
    generic.call(input, taps);
    specific.call(input, taps);
    for (int32_t k = 0; k < param.count / 2; ++k) {
      const double magnitude = window_magnitude(generic, taps, k);
      const float g_low = generic.low.data()[k];
      const float g_high = generic.high.data()[k];
      const float s_low = specific.low.data()[k];
      const float s_high = specific.high.data()[k];
      const double low_bound =
          relative_bound * magnitude + float_ulp(std::fmax(std::fabs(g_low), std::fabs(s_low)));
      const double high_bound =
          relative_bound * magnitude + float_ulp(std::fmax(std::fabs(g_high), std::fabs(s_high)));
      ASSERT_LE(std::fabs(static_cast<double>(s_low) - g_low), low_bound)
          << "frame " << frame << " low " << k;
      ASSERT_LE(std::fabs(static_cast<double>(s_high) - g_high), high_bound)
          << "frame " << frame << " high " << k;
      if (param.signal == Signal::kSilence) {
        ASSERT_EQ(s_low, 0.0f);
        ASSERT_EQ(s_high, 0.0f);
      }
    }
  }
  EXPECT_TRUE(specific.line.guard_intact());
  EXPECT_TRUE(specific.low.guard_intact());
  EXPECT_TRUE(specific.high.guard_intact());
}

// Same double-precision arithmetic, other summation order: the doubles agree
// to double rounding, the floats to one unit in the last place.
TEST_P(SplitKernelCheck, Family5AgreesToDoublePrecision) {
  check_split(qmf_split_family5, std::ldexp(1.0, -44));
}

INSTANTIATE_TEST_SUITE_P(Signals, SplitKernelCheck, testing::ValuesIn(all_cases()), case_name);

// --- merge ---------------------------------------------------------------

struct MergeRun {
  MergeRun(QmfMergeKernel kernel, int32_t count)
      : kernel(kernel), count(count), line(line_size(count)), out(count) {}
  void call(const float* low, const float* high, const Taps& taps) {
    kernel(low, high, out.data(), count, line.data(), taps.data());
  }
  QmfMergeKernel kernel;
  int32_t count;
  GuardedBuffer line;
  GuardedBuffer out;
};

class MergeKernelCheck : public testing::TestWithParam<KernelCase> {};

// Same arithmetic in the same order as the generic merge: identical results.
TEST_P(MergeKernelCheck, Family5EqualsGeneric) {
  const KernelCase param = GetParam();
  const Taps taps = decoder_taps();
  std::mt19937 rng(99 + param.count);
  MergeRun generic(qmf_merge_generic, param.count);
  MergeRun family5(qmf_merge_family5, param.count);
  for (int32_t frame = 0; frame < FRAMES; ++frame) {
    const std::vector<float> low = make_frame(param.signal, frame, param.count / 2, rng);
    // The next frame number makes the two bands differ for the impulse: the low band has it in
    // frame 0 and the high band never, so their sum and difference are both nonzero.
    const std::vector<float> high = make_frame(param.signal, frame + 1, param.count / 2, rng);
    generic.call(low.data(), high.data(), taps);
    family5.call(low.data(), high.data(), taps);
    for (int32_t i = 0; i < param.count; ++i) {
      ASSERT_EQ(family5.out.data()[i], generic.out.data()[i]) << "frame " << frame << " " << i;
      if (param.signal == Signal::kSilence) {
        ASSERT_EQ(family5.out.data()[i], 0.0f);
      }
    }
  }
  EXPECT_TRUE(family5.line.guard_intact());
  EXPECT_TRUE(family5.out.guard_intact());
}

INSTANTIATE_TEST_SUITE_P(Signals, MergeKernelCheck, testing::ValuesIn(all_cases()), case_name);

#if QUARTET_X86

// --- fixed-point merge ---------------------------------------------------

int32_t word_as_int(float word) {
  // memcpy takes over the bits as they are. A cast would convert the value, and reading through an
  // int32_t pointer would break the aliasing rules.
  int32_t value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

// The result is a carrier and not a number: a small integer such as 16384 becomes a subnormal
// float. It should be copied and never used in arithmetic.
float int_as_word(int32_t value) {
  float word;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

// Band samples that reach every branch: ties (integer sums and differences
// halve to .5), values whose half sums saturate, and plain random floats.
std::vector<float> demanding_band(std::mt19937& rng) {
  std::vector<float> band(256);
  std::uniform_int_distribution<int32_t> integer(-40000, 40000);
  std::uniform_real_distribution<float> real(-70000.0f, 70000.0f);
  for (int32_t i = 0; i < 256; ++i) {
    // The choice depends on the index alone, so integers meet integers in a pair of bands. Then 3
    // and 2 sum to 5 and halve to the tie 2.5, while 40000 and 40000 halve to 40000, beyond 32767.
    band[i] = (i % 3 == 0) ? real(rng) : static_cast<float>(integer(rng));
  }
  return band;
}

using BandMaker = std::array<std::vector<float>, 4> (*)(std::mt19937&);

std::array<std::vector<float>, 4> demanding_bands(std::mt19937& rng) {
  std::array<std::vector<float>, 4> bands;
  for (auto& band : bands) band = demanding_band(rng);
  return bands;
}

// Odd integers paired with values far below their unit: the half sums lie
// just off ties, and a single-precision sum would land on the tie.
std::array<std::vector<float>, 4> near_tie_bands(std::mt19937& rng) {
  std::uniform_int_distribution<int32_t> integer(-20000, 20000);
  std::uniform_int_distribution<int32_t> exponent(-24, -6);
  std::array<std::vector<float>, 4> bands;
  for (auto& band : bands) band.resize(256);
  for (int32_t i = 0; i < 256; ++i) {
    // Bands 0 and 1 are merged together, and so are 2 and 3, so each odd value and its tiny
    // partner go to the same index of one pair. With 20001 and 2^-11 the exact half sum lies just
    // above 10000.5 and rounds to 10001. A single-precision sum drops the 2^-11, and the tie goes
    // to the even 10000.
    for (int32_t pair : {0, 2}) {
      const float odd = static_cast<float>(2 * integer(rng) + 1);
      const float tiny = std::ldexp(rng() % 2 ? 1.0f : -1.0f, exponent(rng));
      // With the tiny value in either band, the difference is tested with both signs of the odd
      // value.
      const bool odd_first = rng() % 2 == 0;
      bands[pair][i] = odd_first ? odd : tiny;
      bands[pair + 1][i] = odd_first ? tiny : odd;
    }
  }
  return bands;
}

// Runs the three merges of the synthesis tree beside three models. The models pass on their own
// integers, so a final-level mismatch is not hidden by shared input, and the first level is
// checked beforehand so that a failure names the level where it begins.
void check_tree_against_model(BandMaker make_bands, uint32_t seed) {
  std::mt19937 rng(seed);
  const Taps taps = decoder_taps();
  MergeRun low_level(qmf_merge_fixed16, 512);
  MergeRun high_level(qmf_merge_fixed16, 512);
  MergeRun final_level(qmf_merge_fixed16, 1024);
  FixedMergeModel low_model(512);
  FixedMergeModel high_model(512);
  FixedMergeModel final_model(1024);
  for (int32_t frame = 0; frame < FRAMES; ++frame) {
    const std::array<std::vector<float>, 4> bands = make_bands(rng);
    low_level.call(bands[0].data(), bands[1].data(), taps);
    high_level.call(bands[3].data(), bands[2].data(), taps);
    const std::vector<int32_t> low_q14 = low_model.merge_floats(bands[0].data(), bands[1].data());
    const std::vector<int32_t> high_q14 = high_model.merge_floats(bands[3].data(), bands[2].data());
    for (int32_t i = 0; i < 512; ++i) {
      // Compared as integers, because some bit patterns are NaN as floats and would not even equal
      // themselves.
      ASSERT_EQ(word_as_int(low_level.out.data()[i]), low_q14[i]) << "frame " << frame << ' ' << i;
      ASSERT_EQ(word_as_int(high_level.out.data()[i]), high_q14[i])
          << "frame " << frame << ' ' << i;
    }
    // The first-level buffers go in untouched. They hold Q14 integers in float storage, and
    // converting or scaling them as floats would destroy the values.
    final_level.call(low_level.out.data(), high_level.out.data(), taps);
    const std::vector<float> expected = final_model.merge_q14(low_q14.data(), high_q14.data());
    for (int32_t i = 0; i < 1024; ++i) {
      ASSERT_EQ(final_level.out.data()[i], expected[i]) << "frame " << frame << " " << i;
    }
  }
  EXPECT_TRUE(low_level.line.guard_intact());
  EXPECT_TRUE(final_level.line.guard_intact());
  EXPECT_TRUE(final_level.out.guard_intact());
  // 32-bit sums never overflow
  EXPECT_FALSE(low_model.overflowed() || high_model.overflowed() || final_model.overflowed());
}

TEST(FixedMergeCheck, TreeMatchesPlainModelBitForBit) {
  check_tree_against_model(demanding_bands, 2024);
}

TEST(FixedMergeCheck, HalfSumsJustOffTiesMatchPlainModelBitForBit) {
  check_tree_against_model(near_tie_bands, 77);
}

// The synthesis tree of the decoder, with one merge kernel at every level.
struct SynthesisTree {
  // The three lines start at zero and live as long as the tree, so run must be called with
  // consecutive frames. Each kernel needs its own line, since the two first-level merges carry
  // different histories.
  explicit SynthesisTree(QmfMergeKernel kernel)
      : kernel(kernel), line_low(559, 0.0f), line_high(559, 0.0f), line_full(1071, 0.0f) {}
  void run(const std::array<std::vector<float>, 4>& bands, const Taps& taps, float* output) {
    // The first half takes the low merge and the second half the high merge. What the halves hold
    // depends on the kernel, floats for the generic one and Q14 integers for the fixed-point one,
    // so one tree uses one kernel throughout.
    std::array<float, 1024> scratch{};
    kernel(bands[0].data(), bands[1].data(), scratch.data(), 512, line_low.data(), taps.data());
    kernel(bands[3].data(), bands[2].data(), scratch.data() + 512, 512, line_high.data(),
           taps.data());
    kernel(scratch.data(), scratch.data() + 512, output, 1024, line_full.data(), taps.data());
  }
  QmfMergeKernel kernel;
  std::vector<float> line_low;
  std::vector<float> line_high;
  std::vector<float> line_full;
};

// Bands as the encoder makes them from a loud PCM signal.
struct BandSource {
  BandSource() : line_full(1071, 0.0f), line_low(559, 0.0f), line_high(559, 0.0f) {}
  std::array<std::vector<float>, 4> next(std::mt19937& rng) {
    std::uniform_real_distribution<float> noise(-2000.0f, 2000.0f);
    std::vector<float> pcm(1024);
    // n counts on across frames, which keeps the sines continuous. A restart in each frame would
    // add a click at every boundary.
    for (int32_t i = 0; i < 1024; ++i, ++n) {
      const double t = static_cast<double>(n) / 44100.0;
      // The amplitudes add up to 24000, and with 2000 of noise the sum stays below 26000, loud but
      // inside the 16-bit range.
      pcm[i] = static_cast<float>(12000.0 * std::sin(2 * std::numbers::pi * 440.0 * t) +
                                  8000.0 * std::sin(2 * std::numbers::pi * 7000.0 * t) +
                                  4000.0 * std::sin(2 * std::numbers::pi * 15000.0 * t)) +
               noise(rng);
    }
    const Taps taps = encoder_taps();
    std::vector<float> low(512), high(512);
    std::array<std::vector<float>, 4> bands;
    for (auto& band : bands) band.resize(256);
    qmf_split_generic(pcm.data(), low.data(), high.data(), 1024, line_full.data(), taps.data());
    qmf_split_generic(low.data(), bands[0].data(), bands[1].data(), 512, line_low.data(),
                      taps.data());
    // The outputs are swapped for the upper half: taking every second sample of a high band
    // mirrors its spectrum, so the low output belongs to the top band, 3. The synthesis trees pass
    // band 3 as the low input to undo this.
    qmf_split_generic(high.data(), bands[3].data(), bands[2].data(), 512, line_high.data(),
                      taps.data());
    return bands;
  }
  int64_t n = 0;
  std::vector<float> line_full;
  std::vector<float> line_low;
  std::vector<float> line_high;
};

// The integer rounding of the band samples and of the taps costs a few units;
// the tap rounding grows with the level, so the signal is loud.
TEST(FixedMergeCheck, TreeMatchesGenericTreeWithinAFewUnits) {
  std::mt19937 rng(7);
  const Taps taps = decoder_taps();
  BandSource source;
  SynthesisTree generic(qmf_merge_generic);
  SynthesisTree fixed(qmf_merge_fixed16);
  // Both trees get the same bands and keep their own history, so the difference is due to the
  // merge arithmetic alone.
  double largest = 0.0;
  double squares = 0.0;
  double peak = 0.0;
  constexpr int32_t kFrames = 16;
  for (int32_t frame = 0; frame < kFrames; ++frame) {
    const std::array<std::vector<float>, 4> bands = source.next(rng);
    std::array<float, 1024> expected{};
    std::array<float, 1024> actual{};
    generic.run(bands, taps, expected.data());
    fixed.run(bands, taps, actual.data());
    for (int32_t i = 0; i < 1024; ++i) {
      const double difference = std::fabs(static_cast<double>(actual[i]) - expected[i]);
      largest = std::fmax(largest, difference);
      squares += difference * difference;
      peak = std::fmax(peak, std::fabs(expected[i]));
    }
  }
  EXPECT_GT(peak, 20000.0);  // the comparison ran at a loud level
  EXPECT_LE(largest, 6.0);
  // The root of the mean square over 16 * 1024 = 16384 samples. A limit of 1.5 allows a sum of
  // squares of 36864, so errors near the peak limit of 6 can only be rare.
  EXPECT_LE(std::sqrt(squares / (kFrames * 1024)), 1.5);
}

// Reads the first level's Q14 output of constant bands after the 23 history
// values have left the window.
std::vector<int32_t> steady_first_level(float low, float high) {
  const Taps taps = decoder_taps();
  MergeRun run(qmf_merge_fixed16, 512);
  const std::vector<float> low_band(256, low);
  const std::vector<float> high_band(256, high);
  run.call(low_band.data(), high_band.data(), taps);
  std::vector<int32_t> steady;
  // Each band value yields two outputs and a window spans 24 values, so the first 46 outputs still
  // mix in the zero history. The 466 that follow see constant input only. The start index is even,
  // so even positions in the result are still even outputs.
  for (int32_t i = 2 * 23; i < 512; ++i) steady.push_back(word_as_int(run.out.data()[i]));
  return steady;
}

constexpr int32_t TAP_HALF_SUM = 32766;  // the sum of either half of the tap table

struct SaturationCase {
  const char* name;
  float low, high;
  // The expected values after halving, rounding and limiting to -32768 to 32767, before the taps
  // are applied.
  int32_t sum, difference;  // the limited line values
};

class FixedFirstLevelSaturation : public testing::TestWithParam<SaturationCase> {};

TEST_P(FixedFirstLevelSaturation, HalfSumsAreLimitedNotWrapped) {
  const SaturationCase c = GetParam();
  const std::vector<int32_t> steady = steady_first_level(c.low, c.high);
  for (std::size_t i = 0; i < steady.size(); i += 2) {
    // Even outputs carry the difference and odd ones the sum, each times the sum of its tap half.
    // The tie case 3 and 2 gives a sum of 2 and so 2 * 32766 = 65532. Even -32768 * 32766 fits in
    // 32 bits.
    ASSERT_EQ(steady[i], c.difference * TAP_HALF_SUM) << i;
    ASSERT_EQ(steady[i + 1], c.sum * TAP_HALF_SUM) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FixedFirstLevelSaturation,
    testing::Values(SaturationCase{"SumAbove", 40000.0f, 40000.0f, 32767, 0},
                    SaturationCase{"SumBelow", -40000.0f, -40000.0f, -32768, 0},
                    SaturationCase{"DifferenceAbove", 50000.0f, -50000.0f, 0, 32767},
                    SaturationCase{"DifferenceBelow", -50000.0f, 50000.0f, 0, -32768},
                    SaturationCase{"FarBeyondIntegerRange", 1e12f, 1e12f, 32767, 0},
                    SaturationCase{"FarBelowIntegerRange", -1e12f, -1e12f, -32768, 0},
                    SaturationCase{"Infinite", INFINITY, 0.0f, 32767, 32767},
                    SaturationCase{"NegativeInfinite", -INFINITY, 0.0f, -32768, -32768},
                    SaturationCase{"LastInRange", 32767.0f, 32767.0f, 32767, 0},
                    SaturationCase{"TieRoundsToEven", 3.0f, 2.0f, 2, 0},
                    // The single-precision sum rounds 8193 + 2^-12 to 8193, whose
                    // half is a tie; the exact half lies above it.
                    SaturationCase{"SumJustAboveATie", 8193.0f, 0x1p-12f, 4097, 4096},
                    SaturationCase{"SumJustBelowATie", -8193.0f, -0x1p-12f, -4097, -4096}),
    [](const testing::TestParamInfo<SaturationCase>& info) { return info.param.name; });

// The final level halves with arithmetic shifts, rounds half up at 8192 and
// limits a half sum beyond the 16-bit range.
TEST(FixedMergeCheck, FinalLevelRoundsAndLimitsHalfSums) {
  const Taps taps = decoder_taps();
  struct Case {
    int32_t low, high;        // Q14 inputs
    int32_t sum, difference;  // the line values they give
  };
  // An input of 16384 halves to 8192, and adding 8192 and shifting by 14 gives 1. For -16386 the
  // half is -8193, the rounding leaves -1, and the arithmetic shift keeps it at -1, where a
  // division would give 0. Two inputs of 1900000000 are halved before they are added, so the sum
  // still fits in 32 bits and is then limited to 32767.
  for (const Case c :
       {Case{16384, 0, 1, 1}, Case{16383, 16383, 1, 0}, Case{-16386, 0, -1, -1},
        Case{-16384, 0, 0, 0}, Case{1900000000, 1900000000, 32767, 0},
        Case{-1900000000, -1900000000, -32768, 0}, Case{1900000000, -1900000000, 0, 32767}}) {
    MergeRun run(qmf_merge_fixed16, 1024);
    const std::vector<float> low(512, int_as_word(c.low));
    const std::vector<float> high(512, int_as_word(c.high));
    run.call(low.data(), high.data(), taps);
    for (int32_t i = 2 * 23; i < 1024; i += 2) {
      // The line value times the tap sum is Q14, so a difference of 1 gives 32766 / 16384, about
      // 1.99988. Rounding can happen only in the conversion to float, as dividing by a power of
      // two is exact here.
      ASSERT_EQ(run.out.data()[i], static_cast<float>(c.difference * TAP_HALF_SUM) / 16384.0f)
          << c.low << " " << c.high;
      ASSERT_EQ(run.out.data()[i + 1], static_cast<float>(c.sum * TAP_HALF_SUM) / 16384.0f)
          << c.low << " " << c.high;
    }
  }
}

TEST(FixedMergeCheck, SilenceGivesExactZeros) {
  const Taps taps = decoder_taps();
  SynthesisTree tree(qmf_merge_fixed16);
  std::array<std::vector<float>, 4> bands;
  for (auto& band : bands) band.assign(256, 0.0f);
  for (int32_t frame = 0; frame < FRAMES; ++frame) {
    std::array<float, 1024> output;
    // Filled with ones so that a kernel which leaves samples unwritten cannot pass as silent.
    output.fill(1.0f);
    tree.run(bands, taps, output.data());
    for (float sample : output) ASSERT_EQ(sample, 0.0f);
  }
}

// The 16-bit history lives inside the line storage given: a fresh zero line
// is zero history, and two states never share anything.
TEST(FixedMergeCheck, HistoryTravelsInTheLineStorage) {
  std::mt19937 rng(5);
  const Taps taps = decoder_taps();
  MergeRun continuous(qmf_merge_fixed16, 512);
  const std::vector<float> first_low = demanding_band(rng), first_high = demanding_band(rng);
  const std::vector<float> second_low = demanding_band(rng), second_high = demanding_band(rng);
  continuous.call(first_low.data(), first_high.data(), taps);
  MergeRun resumed(qmf_merge_fixed16, 512);
  // Must happen after the first call and before the second, as the line then holds exactly the
  // history the second call needs. Copying the vector gives resumed its own storage, so the later
  // calls do not affect each other.
  resumed.line.storage = continuous.line.storage;  // the state moves with its storage
  MergeRun fresh(qmf_merge_fixed16, 512);
  continuous.call(second_low.data(), second_high.data(), taps);
  resumed.call(second_low.data(), second_high.data(), taps);
  fresh.call(second_low.data(), second_high.data(), taps);
  int32_t differing = 0;
  for (int32_t i = 0; i < 512; ++i) {
    ASSERT_EQ(word_as_int(resumed.out.data()[i]), word_as_int(continuous.out.data()[i])) << i;
    // Only the first outputs, whose windows still reach back into the previous frame, can differ
    // from a fresh start, so the check asks for at least one and not for all.
    if (word_as_int(fresh.out.data()[i]) != word_as_int(continuous.out.data()[i])) ++differing;
  }
  EXPECT_GT(differing, 0);  // the history did matter
}

#endif  // QUARTET_X86

}  // namespace
}  // namespace quartet
