// Twiddle, post-rotation and bit-reversal tables of the 256-line transform.
#include <cmath>
#include <cstdint>

#include "built_once.h"
#include "support/reference_transforms.h"

namespace quartet {

namespace {

constexpr double PI = 3.14159265358979323846;

TransformTables make_transform_tables() {
  TransformTables t{};
  // Size 8 means 256 points: it fills 128 entries of each rotation table, 64 FFT twiddles and 128
  // permutation entries, just what the arrays of the struct hold.
  build_transform_tables(8, t.cos_tab, t.msin_tab, t.post_a, t.post_b, t.post_c, t.post_d,
                         t.fft_cos, t.fft_msin, t.bitrev_tab);
  return t;
}

// Both directions hold the same values, so they share one set.
const TransformTables& transform_tables() {
  return built_once<TransformTables, make_transform_tables>();
}

}  // namespace

const TransformTables& inverse_transform_tables() { return transform_tables(); }
const TransformTables& forward_transform_tables() { return transform_tables(); }

// Moves bits from the low end of value to the high end of the result; bits at nbits and above are
// ignored. With seven bits, 1 becomes 64 and 6 becomes 48.
int32_t bit_reverse(int32_t nbits, int32_t value) {
  int32_t reversed = 0;
  for (int32_t b = 0; b < nbits; ++b) {
    reversed = (reversed << 1) | ((value >> b) & 1);
  }
  return reversed;
}

void build_fft_tables(int32_t log2_size, float* fft_cos, float* fft_msin, int32_t* bitrev_tab) {
  const int32_t size = 1 << log2_size;
  // Half a circle is enough, because a butterfly gets the other half by subtracting. The negated
  // sine gives the forward direction of rotation.
  for (int32_t i = 0; i < size / 2; ++i) {
    const double angle = 2.0 * PI * i / size;
    fft_cos[i] = static_cast<float>(std::cos(angle));
    fft_msin[i] = static_cast<float>(-std::sin(angle));
  }
  // Reversing twice gives back the index, which the pairwise swaps of the permutation depend on.
  for (int32_t i = 0; i < size; ++i) bitrev_tab[i] = bit_reverse(log2_size, i);
}

void build_transform_tables(int32_t log2_size, float* cos_tab, float* msin_tab, float* post_a,
                            float* post_b, float* post_c, float* post_d, float* fft_cos,
                            float* fft_msin, int32_t* bitrev_tab) {
  const int32_t n = 1 << log2_size;
  for (int32_t i = 0; i < n / 2; ++i) {
    const double angle = 2.0 * PI * i / n;
    cos_tab[i] = static_cast<float>(std::cos(angle));
    msin_tab[i] = static_cast<float>(-std::sin(angle));
    // For n = 256 this is (2i + 1) * pi / 1024. Up to rounding, post_a + post_b is cos(phi) and
    // post_b - post_a is sin(5 phi); at i = 0 they are about 0.4923 and 0.5077. The sums are
    // formed in double and rounded once when stored.
    const double phi = 2.0 * PI * (2 * i + 1) / (8.0 * n);
    const double c1 = std::cos(phi);
    const double s1 = std::sin(phi);
    const double c5 = std::cos(5.0 * phi);
    const double s5 = std::sin(5.0 * phi);
    post_a[i] = static_cast<float>(0.5 * (c1 - s5));
    post_b[i] = static_cast<float>(0.5 * (c1 + s5));
    post_c[i] = static_cast<float>(0.5 * (s1 + c5));
    post_d[i] = static_cast<float>(0.5 * (c5 - s1));
  }
  // Pairs of real values are packed into complex ones, so the FFT is one power of two smaller: 128
  // points for a transform of 256.
  build_fft_tables(log2_size - 1, fft_cos, fft_msin, bitrev_tab);
}

}  // namespace quartet
