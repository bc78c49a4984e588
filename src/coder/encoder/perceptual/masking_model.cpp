#include "encoder/perceptual/masking_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel_table.h"

namespace quartet {

namespace {

constexpr double PARTITION_BARK = 0.33;
// Masking falls this steeply towards lower and higher critical bands (dB per Bark).
constexpr double SLOPE_BELOW_DB = 27.0;
constexpr double SLOPE_ABOVE_DB = 15.0;
// How far under a masker its threshold lies: noise-like and tonal maskers.
constexpr double NOISE_MASKER_DB = 5.0;
constexpr double TONE_MASKER_DB = 9.0;
// The threshold in quiet is read for a listening level that puts a full-scale
// sine at 92 dB SPL.
constexpr double FULL_SCALE_DB_SPL = 92.0;
constexpr double LOG2_10_OVER_10 = 0.33219280948873623;

// dB SPL of the quietest audible sine.
double quiet_db(double hz) {
  const double khz = std::max(hz, 20.0) / 1000.0;
  const double db = 3.64 * std::pow(khz, -0.8) - 6.5 * std::exp(-0.6 * (khz - 3.3) * (khz - 3.3)) +
                    0.001 * std::pow(khz, 3.6);
  return std::min(db, 100.0);
}

// How much of a low sound the outer and middle ear pass on to the inner ear,
// in dB: what masks is what arrives there, so a subsonic or DC component
// masks nothing above it.
double low_frequency_transfer_db(double hz) {
  const double khz = std::max(hz, 1.0) / 1000.0;
  return -0.6 * 3.64 * std::pow(khz, -0.8);
}

// Width of the critical band around a frequency.
double critical_bandwidth_hz(double hz) {
  const double khz = hz / 1000.0;
  return 25.0 + 75.0 * std::pow(1.0 + 1.4 * khz * khz, 0.69);
}

}  // namespace

double bark_of(double hz) {
  return 13.0 * std::atan(0.00076 * hz) + 3.5 * std::atan((hz / 7500.0) * (hz / 7500.0));
}

void build_masking_tables(MaskingTables* t) {
  std::memset(t->spread, 0, sizeof t->spread);  // rows are read whole
  int32_t p = 0;
  double start_bark = bark_of(0.0);
  t->first_bin[0] = 0;
  for (int32_t k = 0; k < MODEL_BINS; ++k) {
    const double z = bark_of((k + 0.5) * MODEL_LINE_HZ);
    if (z - start_bark >= PARTITION_BARK && k > t->first_bin[p] && p + 1 < MAX_PARTITIONS) {
      ++p;
      t->first_bin[p] = static_cast<int16_t>(k);
      start_bark = z;
    }
  }
  t->num_partitions = p + 1;
  t->first_bin[p + 1] = MODEL_BINS;
  double ear_db[MAX_PARTITIONS];
  for (int32_t q = 0; q < t->num_partitions; ++q) {
    const double mid = 0.5 * (t->first_bin[q] + t->first_bin[q + 1]) * MODEL_LINE_HZ;
    t->bark[q] = static_cast<float>(bark_of(mid));
    ear_db[q] = low_frequency_transfer_db(mid);
  }
  for (int32_t m = 0; m < t->num_partitions; ++m) {
    for (int32_t q = 0; q < t->num_partitions; ++q) {
      const double dz = t->bark[q] - t->bark[m];
      const double db =
          (dz < 0.0 ? SLOPE_BELOW_DB * dz : -SLOPE_ABOVE_DB * dz) + ear_db[m] - ear_db[q];
      t->spread[m][q] = static_cast<float>(std::pow(10.0, db / 10.0));
    }
  }
  // A sine of amplitude a carries about a^2 in the line scale. Noise is heard
  // once its power within a critical band reaches that of a sine at the
  // threshold, so each line may carry only its share of the band.
  for (int32_t k = 0; k < MODEL_BINS; ++k) {
    const double hz = (k + 0.5) * MODEL_LINE_HZ;
    const double db = quiet_db(hz) - FULL_SCALE_DB_SPL + 90.3;
    const double lines = std::max(1.0, critical_bandwidth_hz(hz) / MODEL_LINE_HZ);
    t->quiet[k] = static_cast<float>(std::pow(10.0, db / 10.0) / lines);
  }
}

namespace {

// The power of the partial that line k peaks, else 0: a line that stands well
// above its neighbours on both sides is a partial. Comparisons as numbers and
// a product instead of a branch let the loop vectorise.
inline float partial_at(const float* __restrict power, int32_t k) {
  const float p = power[k];
  const int32_t peak =
      static_cast<int32_t>(p > power[k - 1]) & static_cast<int32_t>(p >= power[k + 1]) &
      static_cast<int32_t>(p > 6.0f * power[k - 2]) & static_cast<int32_t>(p > 6.0f * power[k + 2]);
  return static_cast<float>(peak) * (p + power[k - 1] + power[k + 1]);
}

constexpr int32_t CHUNK = 8;
constexpr int32_t FIRST_CHUNKED = 4;  // the two lines on each side of the chunks go one by one
constexpr int32_t END_CHUNKED = MODEL_BINS - 4;

// partial[k] for every line; the lines at the edges have too few neighbours.
void find_partials(const float* __restrict power, float* __restrict partial) {
  for (int32_t k : {0, 1, MODEL_BINS - 2, MODEL_BINS - 1}) partial[k] = 0.0f;
  for (int32_t k : {2, 3, MODEL_BINS - 4, MODEL_BINS - 3}) partial[k] = partial_at(power, k);
  for (int32_t k = FIRST_CHUNKED; k < END_CHUNKED; k += CHUNK) {
    for (int32_t i = 0; i < CHUNK; ++i) partial[k + i] = partial_at(power, k + i);
  }
}

}  // namespace

static_assert(MAX_PARTITIONS == 72, "the spreading kernels' row length");

void spread_maskers_generic(const float* level, int32_t count, const float* rows, float* spread) {
  for (int32_t q = 0; q < MAX_PARTITIONS; ++q) spread[q] = 0.0f;
  for (int32_t m = 0; m < count; ++m) {
    if (level[m] <= 0.0f) continue;
    const float* __restrict row = rows + MAX_PARTITIONS * m;
    float* __restrict out = spread;
    const float l = level[m];
    // The whole row, zero past the last partition: a fixed count vectorises.
    for (int32_t q = 0; q < MAX_PARTITIONS; ++q) out[q] += l * row[q];
  }
}

void masking_threshold(const float* power, const MaskingTables* t, float* threshold) {
  const int32_t np = t->num_partitions;
  float partial[MODEL_BINS];
  find_partials(power, partial);
  float masker[MAX_PARTITIONS];
  for (int32_t p = 0; p < np; ++p) {
    const int32_t a = t->first_bin[p];
    const int32_t b = t->first_bin[p + 1];
    float sum = 0.0f;
    float tonal = 0.0f;
    for (int32_t k = a; k < b; ++k) {
      sum += power[k];
      tonal += partial[k];  // adding zero leaves the sum exact
    }
    const float tonality = sum > 0.0f ? std::min(1.0f, tonal / sum) : 0.0f;
    const double offset_db =
        NOISE_MASKER_DB + tonality * (TONE_MASKER_DB + 0.5 * t->bark[p] - NOISE_MASKER_DB);
    masker[p] = sum * std::exp2(static_cast<float>(-offset_db * LOG2_10_OVER_10));
  }
  float spread[MAX_PARTITIONS];
  kernels().spread_maskers_kernel(masker, np, &t->spread[0][0], spread);
  for (int32_t q = 0; q < np; ++q) {
    const int32_t a = t->first_bin[q];
    const int32_t b = t->first_bin[q + 1];
    const float per_line = spread[q] / static_cast<float>(b - a);
    for (int32_t k = a; k < b; ++k) threshold[k] = std::max(per_line, t->quiet[k]);
  }
}

}  // namespace quartet
