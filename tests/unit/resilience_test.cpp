// Damaged streams through the exported interface: every frame decodes or is
// rejected, the decoder comes back to the undamaged output, and nothing of
// the output depends on memory outside the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "quartet.h"

namespace {

constexpr int FRAMES = 48;

// Each frame takes 2048 interleaved values, 1024 per channel. The amplitudes add up to at most
// 6000 + 4000 + 5000 = 15000, so the casts to int16_t cannot overflow.
std::vector<int16_t> music(int frames) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2048);
  for (size_t i = 0; i < pcm.size() / 2; ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    // The decay restarts every quarter second, which puts repeated attacks among the steady tones.
    const double beat = std::exp(-40.0 * std::fmod(t, 0.25));
    const double v = 6000 * std::sin(2 * std::numbers::pi * 330 * t) +
                     4000 * std::sin(2 * std::numbers::pi * 1250 * t) +
                     5000 * beat * std::sin(2 * std::numbers::pi * 90 * t);
    pcm[2 * i] = static_cast<int16_t>(v);
    pcm[2 * i + 1] = static_cast<int16_t>(0.6 * v);
  }
  return pcm;
}

struct Stream {
  int32_t bytes;
  int32_t mode;
  std::vector<std::vector<uint8_t>> frames;
};

// Encodes the whole signal with one encoder, in frame order. Each frame's buffer gets its full
// size before mqEncode writes through the raw pointer.
Stream encode(int32_t bytes, int32_t mode) {
  Stream s{bytes, mode, {}};
  const std::vector<int16_t> pcm = music(FRAMES);
  void* enc = nullptr;
  OpenEncoder(&enc);
  EXPECT_EQ(mqInitEncoder(enc, 2048, 2, mode, bytes * 8, 44100), 0);
  for (int f = 0; f < FRAMES; ++f) {
    s.frames.emplace_back(static_cast<size_t>(bytes));
    mqEncode(enc, pcm.data() + static_cast<size_t>(f) * 2048, s.frames.back().data());
  }
  mqFreeEncoder(enc);
  CloseEncoder(enc);
  return s;
}

// Ties a decoder handle to a scope, so that a failed ASSERT, which returns from the test early,
// still frees and closes it.
class Decoder {
 public:
  Decoder(int32_t bytes, int32_t mode) {
    OpenDecoder(&handle_);
    EXPECT_EQ(mqInitDecoder(handle_, 2048, 2, mode, bytes * 8, 44100), 0);
  }
  ~Decoder() {
    mqFreeDecoder(handle_);
    CloseDecoder(handle_);
  }
  int32_t decode(const uint8_t* frame, std::vector<int16_t>& pcm) {
    // Clearing first keeps samples of an earlier call out of the comparison when a rejected frame
    // writes no output.
    pcm.assign(2048, 0);
    return mqDecode(handle_, frame, 0, pcm.data());
  }

 private:
  void* handle_ = nullptr;
};

// Runs two decoders in lockstep over the same stream, one fed intact frames and one fed a damaged
// copy of every fourth. The fixed seed makes a failure repeatable.
TEST(Resilience, BitFlippedStreamsRecoverToTheUndamagedOutput) {
  std::mt19937 rng(2026);
  int total_rejected = 0;
  for (int32_t bytes : {96, 192, 384, 608, 1024}) {
    for (int32_t mode : {MODE_SEPARATE, MODE_JOINT}) {
      SCOPED_TRACE(testing::Message() << bytes << " bytes, mode " << mode);
      const Stream s = encode(bytes, mode);
      Decoder clean(bytes, mode);
      Decoder damaged(bytes, mode);
      int rejected = 0;
      // Starts beyond the recovery distance, so frame 0, which precedes any damage, is already
      // compared exactly.
      int since_damage = 99;
      for (int f = 0; f < FRAMES; ++f) {
        std::vector<uint8_t> frame = s.frames[static_cast<size_t>(f)];
        // Damage hits frames 1, 5, 9 and so on. The count then reads 0, 1, 2, 3 over frames 1 to
        // 4, so frame 4 is compared just before frame 5 is damaged.
        const bool damage = f % 4 == 1;
        if (damage) {
          const int flips = 1 + static_cast<int>(rng() % 8);
          for (int i = 0; i < flips; ++i) {
            const uint32_t bit = rng() % (static_cast<uint32_t>(bytes) * 8);
            // Bits count from the top of each byte: bit 10 is mask 0x20 in byte 1. A bit drawn
            // twice flips back.
            frame[bit / 8] ^= static_cast<uint8_t>(0x80u >> (bit % 8));
          }
        }
        std::vector<int16_t> expected, got;
        // The clean decoder must take every frame, even those not compared, because its output
        // depends on the frames before.
        ASSERT_EQ(clean.decode(s.frames[static_cast<size_t>(f)].data(), expected), 0);
        const int32_t rc = damaged.decode(frame.data(), got);
        ASSERT_TRUE(rc == 0 || rc == E_DECODE_FAILED) << f;
        if (rc != 0) ++rejected;
        since_damage = damage ? 0 : since_damage + 1;
        // The frame after the damage overlaps with it and the next one still
        // merges its last samples; from the third on the output is exact.
        if (since_damage >= 3) {
          ASSERT_EQ(rc, 0) << f;
          ASSERT_EQ(got, expected) << "frame " << f;
        }
      }
      // 48 / 4 = 12 is also the number of damaged frames.
      EXPECT_LE(rejected, FRAMES / 4);
      total_rejected += rejected;
    }
  }
  EXPECT_GT(total_rejected, 0);  // the damage reached the rejections, not only the values
}

TEST(Resilience, OutputNeverDependsOnBytesBehindTheFrame) {
  std::mt19937 rng(7);
  for (int32_t bytes : {96, 384, 1024}) {
    for (int32_t mode : {MODE_SEPARATE, MODE_JOINT}) {
      const Stream s = encode(bytes, mode);
      for (int trial = 0; trial < 40; ++trial) {
        // A damaged or random frame, followed once by zeros and once by ones.
        std::vector<uint8_t> frame = s.frames[static_cast<size_t>(trial % FRAMES)];
        // Positions may repeat, so up to six bytes change.
        for (int i = 0; i < 6; ++i) frame[rng() % frame.size()] = static_cast<uint8_t>(rng());
        if (trial % 4 == 0) {
          for (uint8_t& b : frame) b = static_cast<uint8_t>(rng());
        }
        // Both copies agree over the frame itself and differ only in the 4096 bytes after it.
        // mqDecode receives no buffer length, so a read past the frame's end would pick up zeros
        // in one copy and ones in the other.
        std::vector<uint8_t> zeros(frame), ones(frame);
        zeros.resize(frame.size() + 4096, 0x00);
        ones.resize(frame.size() + 4096, 0xFF);
        Decoder a(bytes, mode), b(bytes, mode);
        std::vector<int16_t> out_a, out_b;
        // The second pass decodes the same frame again, so a difference that the first pass left
        // only in decoder state can still reach the output.
        for (int repeat = 0; repeat < 2; ++repeat) {
          const int32_t ra = a.decode(zeros.data(), out_a);
          const int32_t rb = b.decode(ones.data(), out_b);
          ASSERT_EQ(ra, rb);
          ASSERT_EQ(out_a, out_b) << bytes << " " << mode << " " << trial;
        }
      }
    }
  }
}

}  // namespace
