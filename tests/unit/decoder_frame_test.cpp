// The frame driver: silence from the smallest channels, frames without data,
// what a failed frame leaves behind, allocation and damaged input.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "memory.h"
#include "unit/codec_rates.h"
#include "unit/decoder_frames.h"
#include "unit/vector_files.h"

namespace quartet::test {
namespace {

// Runs whole frames, coded and without data, through the decoder and checks the return code, the
// PCM and the memories carried between frames. Frames are built from channel descriptions, then
// some are damaged: by overwriting header bits, by gain points that break the curve, by random
// bytes or by flipped bits. Order matters throughout, since a frame's output also depends on the
// frames before it. Several tests therefore use a second decoder as reference, or demand success
// only from the second good frame after damage.
bool all_zero(const std::vector<int16_t>& pcm) {
  return std::all_of(pcm.begin(), pcm.end(), [](int16_t v) { return v == 0; });
}

// About 110 bytes: fits half of a 384-byte frame.
ChannelContent loud() { return loud_channel(12, 7, 55, std::vector<int32_t>(1024, 25)); }

// A channel with a tonal group and a coded subband in the variable-length set.
ChannelContent tonal_channel() {
  ChannelContent c;
  c.num_bands = 2;
  c.tonal_table_mode = 0;
  GroupContent g;
  g.wl = 4;
  g.values_code = 2;
  // Blocks 1 and 6 lie in bands 0 and 1, which is why the channel needs two bands. The positions
  // are 64 * 1 + 5 = 69 and 64 * 6 + 9 = 393, and value code 2 gives each component three values.
  g.components = {{1, 5, 50, {4, -3, 2}}, {6, 9, 48, {-1, 1, 0}}};
  c.groups = {g};
  c.wl = {3, 0, 2};
  c.sf_index = {44, 0, 40};
  // -2 fits word lengths 3 and 2. The eight values of the middle subband are not written to the
  // frame, as its word length is 0.
  c.lines = std::vector<int32_t>(24, -2);
  return c;
}

TEST(DecodeFrame, SmallestChannelsDecodeToSilenceAtEverySize) {
  for (int32_t mode : {MODE_SEPARATE, MODE_JOINT}) {
    for (int32_t bytes : FRAME_SIZES) {
      Decoder d(bytes, mode);
      ASSERT_TRUE(d.built());
      // Starts nonzero, so silence has to be written and cannot be left over from the buffer.
      std::vector<int16_t> pcm(2048, 1);
      ASSERT_EQ(d.decode(d.frame(ChannelContent{}, ChannelContent{}), pcm), 0)
          << bytes << " " << mode;
      EXPECT_TRUE(all_zero(pcm)) << bytes << " " << mode;
      EXPECT_EQ(d.config().channel[0]->used_bytes, 4);
      // Channel 0 takes 6 + 2 + 3 + 5 + 5 + 1 + 3 = 25 bits, so 4 bytes. The second channel of a
      // joint frame has 14 leading bits in place of the 6, which makes 33 bits and 5 bytes.
      EXPECT_EQ(d.config().channel[1]->used_bytes, mode == MODE_JOINT ? 5 : 4);
    }
  }
}

TEST(DecodeFrame, JointSmallestFrameBytes) {
  Decoder d(96, MODE_JOINT);
  const std::vector<uint8_t> frame = d.frame(ChannelContent{}, ChannelContent{});
  const std::vector<uint8_t> start(frame.begin(), frame.begin() + 10);
  // Channel 0 is A0 00 00 00. Channel 1 starts with 14 one bits, FF FC 00 00 00, and is stored
  // backwards, so its first byte comes last, just before the fill.
  EXPECT_EQ(start, (std::vector<uint8_t>{0xA0, 0, 0, 0, 0, 0, 0, 0xFC, 0xFF, FILL_BYTE}));
}

TEST(DecodeEmptyFrame, RightAfterConstructionIsSilence) {
  Decoder d(192, MODE_JOINT);
  std::vector<int16_t> pcm(2048, 7);
  ASSERT_EQ(d.decode_empty(pcm), 0);
  EXPECT_TRUE(all_zero(pcm));
}

TEST(DecodeEmptyFrame, LoudFrameDecaysThenSilence) {
  for (int32_t mode : {MODE_SEPARATE, MODE_JOINT}) {
    Decoder d(384, mode);
    std::vector<int16_t> pcm;
    ASSERT_EQ(d.decode(d.frame(loud(), tonal_channel()), pcm), 0);
    ASSERT_EQ(d.decode(d.frame(loud(), tonal_channel()), pcm), 0);
    ASSERT_FALSE(all_zero(pcm));
    ASSERT_EQ(d.decode_empty(pcm), 0);
    EXPECT_FALSE(all_zero(pcm)) << "the tail of the last frame";
    for (int32_t ch = 0; ch < 2; ++ch) {
      // The frame without data has played out the overlap and left zeros for the next one; the
      // channel records now hold the values of the smallest channel.
      const float* history = d.config().synthesis_states[ch]->transform->history;
      EXPECT_TRUE(std::all_of(history, history + 1024, [](float v) { return v == 0.0f; }));
      EXPECT_EQ(d.config().channel[ch]->num_bands, 1);
      EXPECT_EQ(d.config().channel[ch]->weight_index, 15);
    }
    // Whether this output is silent is left open; only the three frames after it must be.
    ASSERT_EQ(d.decode_empty(pcm), 0);  // what the band merging still holds
    for (int32_t i = 0; i < 3; ++i) {
      ASSERT_EQ(d.decode_empty(pcm), 0);
      EXPECT_TRUE(all_zero(pcm)) << mode;
    }
    // A coded frame after frames without data decodes as after construction.
    Decoder fresh(384, mode);
    std::vector<int16_t> expected;
    ASSERT_EQ(fresh.decode(fresh.frame(loud(), tonal_channel()), expected), 0);
    ASSERT_EQ(d.decode(d.frame(loud(), tonal_channel()), pcm), 0);
    // Equal PCM shows that the silent frames brought back every memory that this frame's output
    // depends on.
    EXPECT_EQ(pcm, expected) << mode;
  }
}

// A channel 0 that the parser rejects: tonal table mode 2.
std::vector<uint8_t> with_bad_channel0(Decoder& d) {
  std::vector<uint8_t> frame = d.frame(ChannelContent{}, tonal_channel());
  // The 18 bits written here replace the first 3 of channel 0's 4 bytes: the 6-bit start, one band
  // without gain points, one tonal group, table mode 2. Channel 1 stays intact, also in a joint
  // frame, where it begins at byte 4.
  FieldWriter w;
  w.put(6, 40);
  w.put(2 + 3, 0);
  w.put(5, 1);
  w.put(2, 2);
  std::copy(w.bytes().begin(), w.bytes().end(), frame.begin());
  return frame;
}

// A channel whose gain points step by 15 within one band: it parses, but its
// gain curve breaks.
ChannelContent bad_gain_channel() {
  ChannelContent c = loud();
  // The levels go 4, 15, 0 at locations 0, 1, 2. Each fits its 4-bit or 5-bit field, so the error
  // appears only when the curve is built.
  c.gain[0] = {{4, 0}, {15, 1}, {0, 2}};
  return c;
}

std::vector<uint8_t> with_bad_gain(Decoder& d) {
  // The bad channel comes second, so the frame fails although channel 0 is good, and channel 0's
  // memories must be unchanged as well.
  return d.frame(tonal_channel(), bad_gain_channel());
}

// A separate frame whose channel 1 the parser rejects (tonal table mode 2),
// behind the given channel 0.
std::vector<uint8_t> with_bad_channel1(Decoder& d, const ChannelContent& first) {
  std::vector<uint8_t> frame = d.frame(first, ChannelContent{});
  FieldWriter w;
  w.put(6, 40);
  w.put(2 + 3, 0);
  w.put(5, 1);
  w.put(2, 2);
  // The middle of the frame is where channel 1 begins in the separate layout only; a joint frame
  // stores it backwards behind channel 0.
  std::copy(w.bytes().begin(), w.bytes().end(), frame.begin() + d.frame_bytes() / 2);
  return frame;
}

TEST(DecodeFrame, FailedFrameLeavesOutputAndMemoriesAsTheyWere) {
  for (int32_t mode : {MODE_SEPARATE, MODE_JOINT}) {
    Decoder d(384, mode);
    std::vector<int16_t> pcm;
    ASSERT_EQ(d.decode(d.frame(loud(), tonal_channel()), pcm), 0);
    const std::vector<uint8_t> memory = synthesis_memory(d.config());
    ChannelState* second = d.config().channel[1];
    // Room for both of channel 1's records, the current one and the previous one, because a swap
    // or a partial parse would disturb either.
    std::vector<uint8_t> second_records(2 * sizeof(ChannelState));
    std::memcpy(second_records.data(), second, sizeof(ChannelState));
    std::memcpy(second_records.data() + sizeof(ChannelState), second->prev, sizeof(ChannelState));

    std::vector<int16_t> untouched(2048, 1234);
    ASSERT_EQ(d.decode(with_bad_channel0(d), untouched), -1);
    EXPECT_EQ(untouched, std::vector<int16_t>(2048, 1234));
    EXPECT_EQ(synthesis_memory(d.config()), memory);
    // The pointer is compared as well as the bytes: the failed frame must not have exchanged the
    // current and previous records.
    EXPECT_EQ(d.config().channel[1], second);
    EXPECT_EQ(std::memcmp(second_records.data(), second, sizeof(ChannelState)), 0);
    EXPECT_EQ(std::memcmp(second_records.data() + sizeof(ChannelState), second->prev,
                          sizeof(ChannelState)),
              0);
    // Channel 0's record is the exception: it keeps what was parsed up to the rejected field.
    EXPECT_EQ(d.config().channel[0]->tonal_table_mode, 2) << "the partly parsed frame";

    ASSERT_EQ(d.decode(with_bad_gain(d), untouched), -1);
    EXPECT_EQ(untouched, std::vector<int16_t>(2048, 1234));
    EXPECT_EQ(synthesis_memory(d.config()), memory);
  }
}

// Channel 0 fails before anything else changes, so the frames that follow
// decode exactly as if the failed frame had never come.
TEST(DecodeFrame, GoodFramesAfterAFailedOneDecodeNormally) {
  for (int32_t mode : {MODE_SEPARATE, MODE_JOINT}) {
    Decoder damaged(384, mode);
    Decoder clean(384, mode);
    std::vector<int16_t> a;
    std::vector<int16_t> b;
    ChannelContent second = tonal_channel();
    // These differ from the 15 and 3 of the rejected frame's channel 1, so anything taken over
    // from that channel could show in the output. Only a joint frame carries the two fields.
    second.weight_index = 11;
    second.band_modes[0] = 1;
    ASSERT_EQ(damaged.decode(damaged.frame(loud(), second), a), 0);
    ASSERT_EQ(clean.decode(clean.frame(loud(), second), b), 0);
    ASSERT_EQ(damaged.decode(with_bad_channel0(damaged), a), -1);
    // Three frames, with channel 0's content changing in the middle one, so a difference that
    // appears later than the next frame is caught too.
    for (int32_t f = 0; f < 3; ++f) {
      ChannelContent first = f == 1 ? tonal_channel() : loud();
      ASSERT_EQ(damaged.decode(damaged.frame(first, second), a), 0) << f;
      ASSERT_EQ(clean.decode(clean.frame(first, second), b), 0) << f;
      EXPECT_EQ(a, b) << "frame " << f << " mode " << mode;
    }
  }
}

// The rejected frame's gain points would break the next frame's older half;
// they are left out there, so one damaged frame costs only itself.
TEST(DecodeFrame, GainFailureCostsOnlyItsOwnFrame) {
  Decoder d(384, MODE_SEPARATE);
  std::vector<int16_t> pcm;
  ASSERT_EQ(d.decode(d.frame(loud(), loud()), pcm), 0);
  ASSERT_EQ(d.decode(with_bad_gain(d), pcm), -1);
  EXPECT_EQ(d.decode(d.frame(loud(), loud()), pcm), 0);
  // A frame without data still overlaps with the frame before it, so it needs the same protection
  // from the rejected points.
  ASSERT_EQ(d.decode(with_bad_gain(d), pcm), -1);
  EXPECT_EQ(d.decode_empty(pcm), 0);
  // Points that break the curve on their own are rejected also after a rejected frame.
  ASSERT_EQ(d.decode(with_bad_gain(d), pcm), -1);
  EXPECT_EQ(d.decode(with_bad_gain(d), pcm), -1);
}

// Channel 0 parsed, then channel 1 was rejected: channel 0's points never
// reached a curve, and must not take the frame after them with them either.
TEST(DecodeFrame, RejectedFrameCostsOnlyItselfAlsoWhenALaterChannelFails) {
  for (bool without_data : {true, false}) {
    SCOPED_TRACE(without_data ? "frame without data" : "coded frame");
    // Separate mode is required, because the helper patches channel 1 at the middle of the frame,
    // byte 192 here.
    Decoder d(384, MODE_SEPARATE);
    std::vector<int16_t> pcm;
    ASSERT_EQ(d.decode(d.frame(loud(), loud()), pcm), 0);
    ASSERT_EQ(d.decode(with_bad_channel1(d, bad_gain_channel()), pcm), -1);
    EXPECT_EQ(without_data ? d.decode_empty(pcm) : d.decode(d.frame(loud(), loud()), pcm), 0);
  }
}

TEST(DecodeFrame, NothingIsAllocatedPerFrame) {
  Decoder d(608, MODE_JOINT);
  std::vector<int16_t> pcm(2048);
  const std::vector<uint8_t> good = d.frame(loud(), tonal_channel());
  const std::vector<uint8_t> bad = with_bad_channel0(d);
  const std::vector<uint8_t> bad_gain = with_bad_gain(d);
  // All frames and the PCM buffer exist before the count is read, so building them does not enter
  // the comparison.
  const uint64_t before = mem_allocation_count();
  // Each round takes the success path, both ways of failing, and a frame without data after each
  // failure.
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(decode_frame(good.data(), pcm.data(), &d.config()), 0);
    EXPECT_EQ(decode_frame(bad.data(), pcm.data(), &d.config()), -1);
    EXPECT_EQ(decode_empty_frame(pcm.data(), &d.config()), 0);
    EXPECT_EQ(decode_frame(bad_gain.data(), pcm.data(), &d.config()), -1);
    EXPECT_EQ(decode_empty_frame(pcm.data(), &d.config()), 0);
  }
  EXPECT_EQ(mem_allocation_count(), before);
}

// Random channel content that follows the syntax: every field, gain points
// that may or may not form a valid curve, tonal groups in every table mode.
class RandomChannels {
 public:
  explicit RandomChannels(uint32_t seed) : rng_(seed) {}

  ChannelContent next() {
    ChannelContent c;
    c.weight_index = pick(0, 15);
    for (int32_t& m : c.band_modes) m = pick(0, 3);
    c.num_bands = pick(1, 4);
    for (int32_t b = 0; b < c.num_bands; ++b) {
      // About two in three bands stay without points. The others get up to 7, the most that the
      // 3-bit count can hold, with locations neither sorted nor distinct, so some curves fail.
      const int32_t points = pick(0, 2) == 0 ? pick(0, 7) : 0;
      for (int32_t k = 0; k < points; ++k) c.gain[b].push_back({pick(2, 8), pick(0, 31)});
    }
    // Mode 2 is left out because the parser rejects it.
    const int32_t modes[] = {0, 1, 3};
    c.tonal_table_mode = modes[pick(0, 2)];
    const int32_t groups = pick(0, 3);
    for (int32_t g = 0; g < groups; ++g) c.groups.push_back(group(c.num_bands));
    const int32_t subbands = pick(1, 32);
    c.spectral_table_set = pick(0, 1);
    // The default content already has one subband; without clearing, the lists would be one entry
    // longer than drawn and could reach 33.
    c.wl.clear();
    c.sf_index.clear();
    for (int32_t j = 0; j < subbands; ++j) {
      c.wl.push_back(pick(0, 3) == 0 ? 0 : pick(1, 7));
      // Drawn for uncoded subbands too, so that both lists share the same index; the frame writer
      // skips those entries.
      c.sf_index.push_back(pick(0, 63));
    }
    c.lines.resize(1024);
    for (int32_t j = 0; j < subbands; ++j) {
      // Staying within the word length's limit matters: a value without a code word makes the
      // frame writer's assertion fail.
      const int32_t m = kMax[c.wl[j]];
      for (int32_t i = kSubbandStart[j]; i < kSubbandStart[j + 1]; ++i) {
        c.lines[i] = pick(0, 2) == 0 ? pick(-m, m) : 0;
      }
    }
    return c;
  }

 private:
  // Largest magnitude for each word length. It cannot be derived from the bit width: word lengths
  // 4 and 5 both use 4 bits but stop at 4 and 7.
  static constexpr int32_t kMax[8] = {0, 1, 2, 3, 4, 7, 15, 31};

  GroupContent group(int32_t num_bands) {
    GroupContent g;
    g.values_code = pick(0, 7);
    g.wl = pick(2, 7);
    g.table_set = pick(0, 1);
    for (int32_t b = 0; b < 4; ++b) g.band_used[b] = pick(0, 1);
    // Blocks are visited in ascending order, four to a band, which keeps the components in the
    // block order that the group expects.
    for (int32_t k = 0; k < 4 * num_bands; ++k) {
      if (!g.band_used[k / 4]) continue;
      const int32_t count = pick(0, 3) == 0 ? pick(1, 2) : 0;
      for (int32_t i = 0; i < count; ++i) {
        // Eight values are drawn each time; the frame writer cuts them to the group's value count
        // or to the lines left below 1024.
        std::vector<int32_t> values(8);
        for (int32_t& v : values) v = pick(-kMax[g.wl], kMax[g.wl]);
        g.components.push_back({k, pick(0, 63), pick(0, 63), values});
      }
    }
    return g;
  }
  int32_t pick(int32_t lo, int32_t hi) {
    // Both ends are included. The distribution is made anew for each draw, so the generator holds
    // all the state and one seed repeats the same content with the same standard library.
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng_);
  }

  std::mt19937 rng_;
};

struct Stream {
  int32_t frame_bytes;
  int32_t mode;
};
constexpr Stream kStreams[] = {{96, MODE_SEPARATE}, {192, MODE_JOINT},  {384, MODE_SEPARATE},
                               {608, MODE_JOINT},   {1024, MODE_JOINT}, {1024, MODE_SEPARATE}};

TEST(DecodeFrame, RandomValidChannelsDecodeOrFailTheirGainCurve) {
  for (const Stream& s : kStreams) {
    Decoder d(s.frame_bytes, s.mode);
    // The mode is part of the seed, so the two 1024-byte streams get different content.
    RandomChannels random(static_cast<uint32_t>(s.frame_bytes + s.mode));
    std::vector<int16_t> pcm;
    int32_t decoded = 0;
    for (int32_t f = 0; f < 60; ++f) {
      const int32_t rc = d.decode(d.frame(random.next(), random.next()), pcm);
      ASSERT_TRUE(rc == 0 || rc == -1);
      decoded += rc == 0;
    }
    // Guards against a run in which nearly everything is rejected and the return code check proves
    // little. Content too long for its frame is cut, so failures are expected besides those of the
    // gain curve.
    EXPECT_GT(decoded, 10) << s.frame_bytes;
  }
}

TEST(DecodeFrame, RandomBytesNeverHarmTheDecoder) {
  std::mt19937 rng(7);
  for (const Stream& s : kStreams) {
    Decoder d(s.frame_bytes, s.mode);
    std::vector<int16_t> pcm;
    std::vector<uint8_t> frame(static_cast<std::size_t>(s.frame_bytes));
    for (int32_t f = 0; f < 300; ++f) {
      for (uint8_t& b : frame) b = static_cast<uint8_t>(rng());
      // Every third frame keeps random bytes in its first half only, followed by plain fill.
      if (f % 3 == 1) std::fill(frame.begin() + s.frame_bytes / 2, frame.end(), FILL_BYTE);
      const int32_t rc = d.decode(frame, pcm);
      ASSERT_TRUE(rc == 0 || rc == -1);
    }
    // The last damaged frame's gain points may still fail the next curve.
    d.decode(d.frame(ChannelContent{}, ChannelContent{}), pcm);
    // By now the previous frame is a silent one without gain points, so nothing from the damaged
    // frames may cause a failure.
    ASSERT_EQ(d.decode(d.frame(ChannelContent{}, ChannelContent{}), pcm), 0);
  }
}

// Valid frames with a few bits flipped; two good frames later the stream
// decodes again.
TEST(DecodeFrame, BitFlippedFramesNeverHarmTheDecoder) {
  const Stream streams[] = {{384, MODE_SEPARATE}, {192, MODE_JOINT}, {1024, MODE_JOINT}};
  const char* names[] = {"separate_384", "joint_192", "joint_1024"};
  std::mt19937 rng(11);
  for (int32_t n = 0; n < 3; ++n) {
    const std::vector<uint8_t> frames = read_vector_file(std::string(names[n]) + ".frames");
    const std::size_t bytes = static_cast<std::size_t>(streams[n].frame_bytes);
    ASSERT_EQ(frames.size(), 40 * bytes) << names[n];
    auto frame_at = [&](std::size_t f) {
      // Returns a copy, so the flips below do not reach the shared data and later passes start
      // from the intact frames.
      const auto first = frames.begin() + static_cast<std::ptrdiff_t>(f * bytes);
      return std::vector<uint8_t>(first, first + static_cast<std::ptrdiff_t>(bytes));
    };
    for (int32_t pass = 0; pass < 4; ++pass) {
      Decoder d(streams[n].frame_bytes, streams[n].mode);
      std::vector<int16_t> pcm;
      // Frames go in threes: one damaged, two intact. The last group starts at 36 and ends at 38.
      for (std::size_t f = 0; f + 2 < 40; f += 3) {
        std::vector<uint8_t> flipped = frame_at(f);
        const int32_t flips = 1 + static_cast<int32_t>(rng() % 8);
        for (int32_t i = 0; i < flips; ++i) {
          const uint32_t bit = rng() % static_cast<uint32_t>(8 * bytes);
          // Bits count from the top of each byte: bit 11 is mask 0x10 in byte 1. The same bit may
          // be drawn twice, which restores it.
          flipped[bit / 8] ^= static_cast<uint8_t>(0x80u >> (bit % 8));
        }
        const int32_t rc = d.decode(flipped, pcm);
        ASSERT_TRUE(rc == 0 || rc == -1);
        // The result is not checked, because gain points from the damaged frame may still make
        // this one fail; the next one has to succeed.
        d.decode(frame_at(f + 1), pcm);
        EXPECT_EQ(d.decode(frame_at(f + 2), pcm), 0) << names[n] << " frame " << f;
      }
    }
  }
}

}  // namespace
}  // namespace quartet::test
