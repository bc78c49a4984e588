// Every member of the QMF kernel families against its generic form, at both
// counts the trees use. Each run keeps its own line, as one tree level does.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/qmf.h"
#include "kernel_table.h"
#include "platform/qmf_kernels.h"
#include "platform/target.h"

namespace {

using quartet::QmfMergeKernel;
using quartet::QmfSplitKernel;

constexpr int32_t LINE_FLOATS = 1071;  // storage of the widest line

std::vector<float> band_signal(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-12000.0f, 12000.0f);
  std::vector<float> v(n);
  for (float& x : v) x = dist(rng);
  return v;
}

std::vector<float> prototype(bool synthesis) {
  std::vector<float> taps(quartet::QMF_TAPS);
  if (synthesis) {
    quartet::build_qmf_synthesis_prototype(quartet::QMF_TAPS, taps.data());
  } else {
    quartet::build_qmf_analysis_prototype(quartet::QMF_TAPS, taps.data());
  }
  return taps;
}

void set_rate(benchmark::State& state, int32_t count) {
  state.SetItemsProcessed(state.iterations() * count);  // output samples
}

void BM_QmfSplit(benchmark::State& state, QmfSplitKernel kernel) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  const std::vector<float> input = band_signal(static_cast<size_t>(count), 3);
  const std::vector<float> taps = prototype(false);
  std::vector<float> line(LINE_FLOATS, 0.0f), low(count / 2), high(count / 2);
  for (auto _ : state) {
    kernel(input.data(), low.data(), high.data(), count, line.data(), taps.data());
    benchmark::DoNotOptimize(low.data());
    benchmark::DoNotOptimize(high.data());
  }
  set_rate(state, count);
}

// The inputs of a final merge are what a first-level call of the same kernel
// leaves in its output: floats, or Q14 integers for the fixed-point merge.
std::vector<float> merge_inputs(QmfMergeKernel kernel, int32_t count, uint32_t seed) {
  if (count == 512) return band_signal(static_cast<size_t>(count / 2), seed);
  const std::vector<float> taps = prototype(true);
  const std::vector<float> low = band_signal(256, seed);
  const std::vector<float> high = band_signal(256, seed + 1);
  std::vector<float> line(LINE_FLOATS, 0.0f), out(512);
  kernel(low.data(), high.data(), out.data(), 512, line.data(), taps.data());
  return out;
}

void BM_QmfMerge(benchmark::State& state, QmfMergeKernel kernel) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  const std::vector<float> low = merge_inputs(kernel, count, 5);
  const std::vector<float> high = merge_inputs(kernel, count, 9);
  const std::vector<float> taps = prototype(true);
  std::vector<float> line(LINE_FLOATS, 0.0f), out(count);
  for (auto _ : state) {
    kernel(low.data(), high.data(), out.data(), count, line.data(), taps.data());
    benchmark::DoNotOptimize(out.data());
  }
  set_rate(state, count);
}

BENCHMARK_CAPTURE(BM_QmfSplit, generic, quartet::qmf_split_generic)->Arg(512)->Arg(1024);
BENCHMARK_CAPTURE(BM_QmfSplit, family5, quartet::qmf_split_family5)->Arg(512)->Arg(1024);
BENCHMARK_CAPTURE(BM_QmfMerge, generic, quartet::qmf_merge_generic)->Arg(512)->Arg(1024);
BENCHMARK_CAPTURE(BM_QmfMerge, family5, quartet::qmf_merge_family5)->Arg(512)->Arg(1024);
#if QUARTET_X86
BENCHMARK_CAPTURE(BM_QmfSplit, sse, quartet::qmf_split_sse)->Arg(512)->Arg(1024);
BENCHMARK_CAPTURE(BM_QmfMerge, fixed16, quartet::qmf_merge_fixed16)->Arg(512)->Arg(1024);
#endif

}  // namespace
