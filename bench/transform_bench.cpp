// The 256-line transforms: the codec path and the step-by-step reference.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/mdct_reference.h"
#include "dsp/transform.h"

namespace {

std::vector<float> random_signal(size_t n) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-20000.0f, 20000.0f);
  std::vector<float> v(n);
  for (float& x : v) x = dist(rng);
  return v;
}

std::vector<float> window() {
  std::vector<float> w(512);
  quartet::build_window(512, 1.0, w.data());
  return w;
}

using TransformFn = void (*)(const float*, float*, const float*, int32_t);

void forward(benchmark::State& state, TransformFn transform) {
  const std::vector<float> block = random_signal(512);
  const std::vector<float> w = window();
  std::vector<float> out(256);
  for (auto _ : state) {
    transform(block.data(), out.data(), w.data(), 1);
    benchmark::DoNotOptimize(out.data());
  }
}

void inverse(benchmark::State& state, TransformFn transform) {
  const std::vector<float> spectrum = random_signal(256);
  const std::vector<float> w = window();
  std::vector<float> out(512);
  for (auto _ : state) {
    transform(spectrum.data(), out.data(), w.data(), 1);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_MdctBand(benchmark::State& state) { forward(state, quartet::mdct_band); }
void BM_MdctBandReference(benchmark::State& state) { forward(state, quartet::mdct_band_reference); }
void BM_ImdctBand(benchmark::State& state) { inverse(state, quartet::imdct_band); }
void BM_ImdctBandReference(benchmark::State& state) { inverse(state, quartet::imdct_band_reference); }

BENCHMARK(BM_MdctBand);
BENCHMARK(BM_MdctBandReference);
BENCHMARK(BM_ImdctBand);
BENCHMARK(BM_ImdctBandReference);

}  // namespace
