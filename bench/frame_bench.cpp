// Whole-frame encoding and decoding through the exported interface, stereo.
// Speed as a multiple of real time: frames per second x 1024 / 44100.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "quartet.h"

namespace {

// One frame lasts about 23.2 ms, so real time needs about 43 frames per second.
constexpr double FRAME_SECONDS = 1024.0 / 44100.0;
constexpr int SIGNAL_FRAMES = 64;

// Music-like test signal: a chord with vibrato, a noise burst every 16 frames.
std::vector<int16_t> make_signal() {
  // A frame is 1024 interleaved stereo pairs, 2048 values, so 64 frames make 131072 values, about
  // 1.5 seconds of sound.
  std::vector<int16_t> pcm(static_cast<size_t>(SIGNAL_FRAMES) * 2048);
  uint32_t noise = 12345;
  for (size_t i = 0; i < pcm.size() / 2; ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    double v = 0.0;
    for (double hz : {220.0, 277.2, 329.6, 440.0})
      v += 3000.0 * std::sin(2 * std::numbers::pi * hz * t * (1 + 0.002 * std::sin(6 * t)));
    // The unsigned product wraps modulo 2^32, and the fixed start value gives each run the same
    // noise.
    noise = noise * 1664525u + 1013904223u;
    // The shift keeps the top 12 bits, 0 to 4095, so the burst lies in -2048 to 2047. With four
    // sines of 3000 the peak stays below 14100, within the range of int16_t.
    if ((i / 1024) % 16 == 0 && (i % 1024) < 256) v += static_cast<int32_t>(noise >> 20) - 2048;
    pcm[2 * i] = static_cast<int16_t>(v);
    pcm[2 * i + 1] = static_cast<int16_t>(0.7 * v);
  }
  return pcm;
}

void set_speed(benchmark::State& state) {
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // One iteration codes one frame, and kIsRate divides the total by the elapsed time.
  state.counters["x realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * FRAME_SECONDS, benchmark::Counter::kIsRate);
}

// A stereo encoder of the given frame size in the default stereo mode.
void* open_encoder(int32_t bytes) {
  void* enc = nullptr;
  OpenEncoder(&enc);
  mqInitEncoder(enc, 2048, 2, 0, bytes * 8, 44100);
  return enc;
}

void close_encoder(void* enc) {
  // The order mirrors open_encoder: the state set up by mqInitEncoder is released before the
  // handle itself.
  mqFreeEncoder(enc);
  CloseEncoder(enc);
}

void BM_Encode(benchmark::State& state) {
  const int32_t bytes = static_cast<int32_t>(state.range(0));
  const std::vector<int16_t> pcm = make_signal();
  std::vector<uint8_t> frame(static_cast<size_t>(bytes));
  void* enc = open_encoder(bytes);
  int f = 0;
  for (auto _ : state) {
    mqEncode(enc, pcm.data() + static_cast<size_t>(f) * 2048, frame.data());
    benchmark::DoNotOptimize(frame.data());
    // The signal repeats after 64 frames while the encoder keeps its state, so frame 0 then
    // follows frame 63.
    f = (f + 1) % SIGNAL_FRAMES;
  }
  set_speed(state);
  close_encoder(enc);
}

void BM_Decode(benchmark::State& state) {
  const int32_t bytes = static_cast<int32_t>(state.range(0));
  const std::vector<int16_t> pcm = make_signal();
  std::vector<uint8_t> frames(static_cast<size_t>(bytes) * SIGNAL_FRAMES);
  void* enc = open_encoder(bytes);
  // All frames are encoded before the timed loop, so only decoding is measured.
  for (int f = 0; f < SIGNAL_FRAMES; ++f) {
    mqEncode(enc, pcm.data() + static_cast<size_t>(f) * 2048,
             frames.data() + static_cast<size_t>(f) * bytes);
  }
  close_encoder(enc);
  void* dec = nullptr;
  OpenDecoder(&dec);
  mqInitDecoder(dec, 2048, 2, 0, bytes * 8, 44100);
  std::vector<int16_t> out(2048);
  int f = 0;
  for (auto _ : state) {
    if (mqDecode(dec, frames.data() + static_cast<size_t>(f) * bytes, 0, out.data()) != 0) {
      // SkipWithError does not leave the loop by itself; after the break the decoder is still
      // released below.
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    f = (f + 1) % SIGNAL_FRAMES;
  }
  set_speed(state);
  mqFreeDecoder(dec);
  CloseDecoder(dec);
}

// 66, 132 and 292 kbit/s.
BENCHMARK(BM_Encode)->Arg(192)->Arg(384)->Arg(848);
BENCHMARK(BM_Decode)->Arg(192)->Arg(384)->Arg(848);

}  // namespace
