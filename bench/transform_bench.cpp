// The 256-line transforms (codec path and reference) and the generic QMF kernels.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/kernel_slots.h"
#include "dsp/mdct_reference.h"
#include "dsp/qmf.h"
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

void BM_QmfSplitGeneric(benchmark::State& state) {
  const std::vector<float> in = random_signal(1024);
  std::vector<float> line(1071, 0.0f), low(512), high(512), taps(48);
  quartet::build_qmf_analysis_prototype(48, taps.data());
  for (auto _ : state) {
    quartet::qmf_split_generic(in.data(), low.data(), high.data(), 1024, line.data(), taps.data());
    benchmark::DoNotOptimize(low.data());
  }
}

void BM_QmfMergeGeneric(benchmark::State& state) {
  const std::vector<float> low = random_signal(512), high = random_signal(512);
  std::vector<float> line(1071, 0.0f), out(1024), taps(48);
  quartet::build_qmf_synthesis_prototype(48, taps.data());
  for (auto _ : state) {
    quartet::qmf_merge_generic(low.data(), high.data(), out.data(), 1024, line.data(), taps.data());
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_MdctBand);
BENCHMARK(BM_MdctBandReference);
BENCHMARK(BM_ImdctBand);
BENCHMARK(BM_ImdctBandReference);
BENCHMARK(BM_QmfSplitGeneric);
BENCHMARK(BM_QmfMergeGeneric);

}  // namespace
