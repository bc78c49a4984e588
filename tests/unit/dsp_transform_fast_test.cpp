// The four-lane transforms against the double-precision reference: random and
// edge inputs, both reverse flags, the native lanes and the portable ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/dct4_vec4.h"
#include "dsp/mdct_fast.h"
#include "dsp/transform.h"
#include "support/reference_transforms.h"
#include "unit/random_values.h"

namespace quartet {
namespace {

using test::random_values;

using TransformFn = void (*)(const float*, float*, const float*, int32_t);

// One implementation under test, with both directions behind the same signature: input, output,
// window, reverse flag.
struct FastForm {
  const char* name;
  TransformFn inverse;
  TransformFn forward;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FastForm. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const FastForm& form, std::ostream* os) { *os << form.name; }

// std::to_string would print six decimals and show differences near 1e-7 as 0.000000.
std::string scientific(double x) {
  std::ostringstream s;
  s << std::scientific << x;
  return s.str();
}

// Naming PortableVec4 explicitly keeps the portable lanes tested on hosts where the library entry
// points use native ones.
const FastForm FORMS[] = {
    {"native", imdct_band, mdct_band},
    {"portable", dct4_fast::imdct_band_fast<PortableVec4>, dct4_fast::mdct_band_fast<PortableVec4>},
};

// Largest difference from the reference relative to the reference's peak. The
// reference rounds to single precision after every stage too, so both sit a
// few float roundings from the exact transform.
constexpr double RELATIVE_BOUND = 1e-6;

std::vector<float> single_value(std::size_t n, std::size_t at, float value) {
  std::vector<float> v(n, 0.0f);
  v[at] = value;
  return v;
}

std::vector<float> alternating(std::size_t n, float value) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = i % 2 == 0 ? value : -value;
  return v;
}

struct Input {
  std::string name;
  std::vector<float> values;
};

// The edge and random inputs of one direction: n is 256 (lines) or 512 (samples).
std::vector<Input> inputs(std::size_t n) {
  // The single values sit at both ends and on either side of the middle, where an error in index
  // handling shows up undiluted by other terms.
  std::vector<Input> cases = {
      {"full scale", std::vector<float>(n, 32767.0f)},
      {"alternating full scale", alternating(n, -32768.0f)},
      {"first only", single_value(n, 0, 32767.0f)},
      {"last only", single_value(n, n - 1, -32768.0f)},
      {"middle only", single_value(n, n / 2, 1.0f)},
      {"one before the middle", single_value(n, n / 2 - 1, 1.0f)},
      {"tiny", random_values(n, 11, 1e-3f)},
  };
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    // The scale cycles with the seed: seed 1 uses 1000, seed 2 uses 4e6 and seed 3 uses 32768.
    const float scale = seed % 3 == 0 ? 32768.0f : (seed % 3 == 1 ? 1000.0f : 4e6f);
    cases.push_back({"random " + std::to_string(seed), random_values(n, seed, scale)});
  }
  return cases;
}

// Tests pick windows by position, 0 for analysis and 1 for synthesis, so the order matters. The
// window of ones leaves the bare transform visible.
std::vector<Input> windows() {
  std::vector<float> w(512);
  std::vector<float> v(512);
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
  // compile in a function that returns one.
  EXPECT_EQ(build_window(512, 1.0, w.data()), 0);
  EXPECT_EQ(build_synthesis_window(512, 1.0, v.data()), 0);
  return {{"analysis", w}, {"synthesis", v}, {"ones", std::vector<float>(512, 1.0f)}};
}

double peak(const std::vector<float>& v) {
  double p = 0.0;
  for (float x : v) p = std::max(p, static_cast<double>(std::fabs(x)));
  return p;
}

// The length of a sets the range, so b must be at least as long. Subtracting in double adds no
// single-precision rounding to the measured difference.
double largest_difference(const std::vector<float>& a, const std::vector<float>& b) {
  double d = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    d = std::max(d, std::fabs(static_cast<double>(a[i]) - b[i]));
  }
  return d;
}

// Runs fast and reference on every input, window and flag; returns the largest
// relative difference seen.
double worst_relative(TransformFn fast, TransformFn reference, std::size_t in_size,
                      std::size_t out_size, const char* form) {
  double worst = 0.0;
  // Three windows, 7 edge and 40 random inputs and two flags make 3 * 47 * 2 = 282 comparisons per
  // call.
  for (const Input& window : windows()) {
    for (const Input& in : inputs(in_size)) {
      for (int32_t reverse : {0, 1}) {
        std::vector<float> expected(out_size);
        // The filler makes an output the transform failed to write stand out against the
        // reference.
        std::vector<float> got(out_size, 12345.0f);
        reference(in.values.data(), expected.data(), window.values.data(), reverse);
        fast(in.values.data(), got.data(), window.values.data(), reverse);
        // An all-zero input must not join the list: its peak is 0, and 0 / 0 gives NaN, which
        // fails the bound. Silence has its own test instead.
        const double relative = largest_difference(got, expected) / peak(expected);
        EXPECT_LE(relative, RELATIVE_BOUND)
            << form << ", " << in.name << ", window " << window.name << ", reverse " << reverse;
        worst = std::max(worst, relative);
      }
    }
  }
  return worst;
}

class FastTransform : public ::testing::TestWithParam<FastForm> {};

TEST_P(FastTransform, InverseFollowsTheReference) {
  const double worst =
      worst_relative(GetParam().inverse, imdct_band_reference, 256, 512, GetParam().name);
  // Recorded in the test report even on success, so that a loss of accuracy within the bound can
  // still be noticed.
  RecordProperty("worst_relative_difference", scientific(worst));
}

TEST_P(FastTransform, ForwardFollowsTheReference) {
  const double worst =
      worst_relative(GetParam().forward, mdct_band_reference, 512, 256, GetParam().name);
  RecordProperty("worst_relative_difference", scientific(worst));
}

TEST_P(FastTransform, SilenceGivesExactZeros) {
  const std::vector<float> w = windows()[0].values;
  const std::vector<float> zeros(512, 0.0f);
  for (int32_t reverse : {0, 1}) {
    std::vector<float> out(512, 1.0f);
    // The inverse reads 256 lines, so the first half of zeros serves as its spectrum.
    GetParam().inverse(zeros.data(), out.data(), w.data(), reverse);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    std::vector<float> lines(256, 1.0f);
    GetParam().forward(zeros.data(), lines.data(), w.data(), reverse);
    for (float v : lines) ASSERT_EQ(v, 0.0f);
  }
}

// Inputs and outputs need not be aligned to the vector width.
TEST_P(FastTransform, UnalignedBuffersGiveTheSameResults) {
  const std::vector<float> w = windows()[1].values;
  const std::vector<float> spectrum = random_values(256, 21, 5000.0f);
  const std::vector<float> block = random_values(512, 22, 30000.0f);
  // One extra element leaves room to start one float, 4 bytes, further in. That start cannot be
  // 16-byte aligned if the vector's own storage is.
  std::vector<float> spectrum_off(257), block_off(513), w_off(513), out_off(513), lines_off(257);
  std::copy(spectrum.begin(), spectrum.end(), spectrum_off.begin() + 1);
  std::copy(block.begin(), block.end(), block_off.begin() + 1);
  std::copy(w.begin(), w.end(), w_off.begin() + 1);
  for (int32_t reverse : {0, 1}) {
    std::vector<float> out(512), lines(256);
    GetParam().inverse(spectrum.data(), out.data(), w.data(), reverse);
    GetParam().inverse(spectrum_off.data() + 1, out_off.data() + 1, w_off.data() + 1, reverse);
    // Exact equality is required: alignment may change how values are loaded, but not the
    // arithmetic or its order.
    EXPECT_EQ(out, std::vector<float>(out_off.begin() + 1, out_off.end()));
    GetParam().forward(block.data(), lines.data(), w.data(), reverse);
    GetParam().forward(block_off.data() + 1, lines_off.data() + 1, w_off.data() + 1, reverse);
    EXPECT_EQ(lines, std::vector<float>(lines_off.begin() + 1, lines_off.end()));
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, FastTransform, ::testing::ValuesIn(FORMS),
                         [](const ::testing::TestParamInfo<FastForm>& info) {
                           // GoogleTest needs unique suffixes of letters, digits and underscores
                           // here, which limits what a form may be called.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quartet
