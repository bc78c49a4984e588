// The 256-line transforms: the codec path and the step-by-step reference.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/transform.h"
#include "support/reference_transforms.h"

namespace {

std::vector<float> random_signal(size_t n) {
  // The fixed seed gives the codec path and the reference the same input, so their times can be
  // compared.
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

// Forward: 512 samples to 256 lines; inverse: 256 lines to 512 samples.
void run(benchmark::State& state, TransformFn transform, size_t in_size, size_t out_size) {
  // Input, window and output are set up before the loop, so only the transform is timed.
  const std::vector<float> in = random_signal(in_size);
  const std::vector<float> w = window();
  std::vector<float> out(out_size);
  for (auto _ : state) {
    // The input is const and is not refilled, so each iteration does the same work.
    transform(in.data(), out.data(), w.data(), 1);
    // Keeps the compiler from dropping a result that nothing else reads.
    benchmark::DoNotOptimize(out.data());
  }
}

// The sizes are in floats and must match what the transform reads and writes, since run passes
// only bare pointers.
void forward(benchmark::State& state, TransformFn transform) { run(state, transform, 512, 256); }
void inverse(benchmark::State& state, TransformFn transform) { run(state, transform, 256, 512); }

void BM_MdctBand(benchmark::State& state) { forward(state, quartet::mdct_band); }
void BM_MdctBandReference(benchmark::State& state) { forward(state, quartet::mdct_band_reference); }
void BM_ImdctBand(benchmark::State& state) { inverse(state, quartet::imdct_band); }
void BM_ImdctBandReference(benchmark::State& state) {
  inverse(state, quartet::imdct_band_reference);
}

BENCHMARK(BM_MdctBand);
BENCHMARK(BM_MdctBandReference);
BENCHMARK(BM_ImdctBand);
BENCHMARK(BM_ImdctBandReference);

}  // namespace
