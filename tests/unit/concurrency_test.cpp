// Instances on separate threads, started together so that the first
// initialisations of the process race; also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <numbers>
#include <thread>
#include <vector>

#include "quartet.h"

namespace {

// Both arrays are read by stream index and need an entry for each of the eight threads.
constexpr int32_t FRAME_SIZES[] = {96, 192, 384, 608, 1024, 136, 272, 848};
constexpr int32_t MODES[] = {0, MODE_JOINT,    MODE_SEPARATE, MODE_JOINT, MODE_SEPARATE,
                             0, MODE_SEPARATE, MODE_JOINT};

struct Outcome {
  // Starts at -1 so that a thread that never got as far as the call does not pass for a success.
  int32_t init_encoder = -1;
  int32_t init_decoder = -1;
  int32_t failed_decodes = 0;
  double output_energy = 0.0;
};

void run_stream(int index, std::latch& start, Outcome& outcome) {
  const int32_t channels = index % 3 == 0 ? 1 : 2;
  const int32_t bytes = FRAME_SIZES[index];
  void* encoder = nullptr;
  void* decoder = nullptr;
  OpenEncoder(&encoder);
  OpenDecoder(&decoder);
  // The handles are opened before the latch, so that the initialisations behind it start together.
  // Every thread has to arrive here, or the others wait forever.
  start.arrive_and_wait();
  outcome.init_encoder =
      mqInitEncoder(encoder, channels * 1024, channels, MODES[index], bytes * 8, 44100);
  outcome.init_decoder =
      mqInitDecoder(decoder, channels * 1024, channels, MODES[index], bytes * 8, 44100);
  std::vector<int16_t> pcm(static_cast<size_t>(channels) * 1024);
  std::vector<uint8_t> frame(static_cast<size_t>(bytes));
  const double hz = 440.0 * (index + 1);
  for (int f = 0; f < 12; ++f) {
    for (int32_t i = 0; i < 1024; ++i) {
      // Time runs on across frames, so the tone has no jump at a frame boundary.
      const double t = (f * 1024 + i) / 44100.0;
      for (int32_t c = 0; c < channels; ++c) {
        // Adding c shifts the second channel by one radian, so the two channels are not identical.
        pcm[static_cast<size_t>(i * channels + c)] =
            static_cast<int16_t>(8000.0 * std::sin(2.0 * std::numbers::pi * hz * t + c));
      }
    }
    mqEncode(encoder, pcm.data(), frame.data());
    // The decoder overwrites the input samples, which the next round generates again in full.
    if (mqDecode(decoder, frame.data(), 0, pcm.data()) != 0) ++outcome.failed_decodes;
    for (int16_t s : pcm) outcome.output_energy += static_cast<double>(s) * s;
  }
  mqFreeEncoder(encoder);
  mqFreeDecoder(decoder);
  CloseEncoder(encoder);
  CloseDecoder(decoder);
}

TEST(Concurrency, EightStreamsAtOnce) {
  constexpr int THREADS = 8;
  // The count must equal the number of threads started below; a larger one would never open the
  // latch.
  std::latch start(THREADS);
  // Sized before any thread starts, so the references handed out stay valid. Each thread writes
  // only its own element, which needs no lock, and the results are read after all joins.
  std::vector<Outcome> outcomes(THREADS);
  std::vector<std::thread> threads;
  for (int i = 0; i < THREADS; ++i) {
    threads.emplace_back(run_stream, i, std::ref(start), std::ref(outcomes[i]));
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < THREADS; ++i) {
    EXPECT_EQ(outcomes[i].init_encoder, 0) << i;
    EXPECT_EQ(outcomes[i].init_decoder, 0) << i;
    EXPECT_EQ(outcomes[i].failed_decodes, 0) << i;
    EXPECT_GT(outcomes[i].output_energy, 0.0) << i;  // the tone came through
  }
}

}  // namespace
