// The shipped shared library on sixteen threads at once, each with its own
// configuration, started together so that the first builds of the process-wide
// tables race; each thread's frames and samples are then compared bit for bit
// with the same stream run alone. Run under ThreadSanitizer too, where the
// library's own C++ runtime must not hide how its tables were built.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <latch>
#include <numbers>
#include <thread>
#include <vector>

#include "quartet.h"

namespace {

constexpr int THREADS = 16;
constexpr int FRAMES = 10;

struct Stream {
  int32_t channels;
  int32_t kbps;
  int32_t stereo_mode;
};

Stream stream_of(int index) {
  const QuartetRate rate = quartet_rate_at(index % 13);
  const int32_t modes[] = {0, MODE_JOINT, MODE_SEPARATE};
  return {index % 4 == 0 ? 1 : 2, rate.kbps, modes[index % 3]};
}

struct Result {
  int32_t setup = -1;
  std::vector<uint8_t> frames;
  std::vector<int16_t> pcm;
};

void run_stream(const Stream& stream, std::latch* start, Result& result) {
  const int32_t bits = 8 * quartet_frame_bytes_of_kbps(stream.kbps),
                samples = stream.channels * 1024;
  void *encoder = nullptr, *decoder = nullptr;
  OpenEncoder(&encoder);
  OpenDecoder(&decoder);
  if (start) start->arrive_and_wait();
  result.setup = mqInitEncoder(encoder, samples, stream.channels, stream.stereo_mode, bits, 44100) |
                 mqInitDecoder(decoder, samples, stream.channels, stream.stereo_mode, bits, 44100);
  std::vector<int16_t> pcm(static_cast<size_t>(samples));
  std::vector<uint8_t> frame(static_cast<size_t>(bits / 8));
  const double hz = 200.0 + 37.0 * stream.kbps;
  for (int f = 0; f < FRAMES; ++f) {
    for (int32_t i = 0; i < samples; ++i)
      pcm[size_t(i)] = int16_t(9000.0 * std::sin(2.0 * std::numbers::pi * hz *
                                                     (f * 1024 + i / stream.channels) / 44100.0 +
                                                 i % stream.channels));
    mqEncode(encoder, pcm.data(), frame.data());
    result.frames.insert(result.frames.end(), frame.begin(), frame.end());
    if (mqDecode(decoder, frame.data(), 0, pcm.data()) != 0) result.setup = -2;
    result.pcm.insert(result.pcm.end(), pcm.begin(), pcm.end());
  }
  mqFreeEncoder(encoder);
  mqFreeDecoder(decoder);
  CloseEncoder(encoder);
  CloseDecoder(decoder);
}

TEST(ShippedLibrary, SixteenStreamsAtOnceMatchTheirSingleThreadedRuns) {
  std::vector<Result> together(THREADS);
  {
    std::latch start(THREADS);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i)
      threads.emplace_back(run_stream, stream_of(i), &start, std::ref(together[size_t(i)]));
    for (std::thread& thread : threads) thread.join();
  }
  for (int i = 0; i < THREADS; ++i) {
    Result alone;
    run_stream(stream_of(i), nullptr, alone);
    ASSERT_EQ(alone.setup, 0) << i;
    EXPECT_EQ(together[size_t(i)].setup, 0) << i;
    EXPECT_EQ(together[size_t(i)].frames, alone.frames) << i;
    EXPECT_EQ(together[size_t(i)].pcm, alone.pcm) << i;
  }
}

}  // namespace
