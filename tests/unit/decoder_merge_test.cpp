// The internal decoder entry that chooses the merge: the reference merge is the
// exported decoder bit for bit, the precise one the floating-point merge
// whatever merge the process's table gives the exports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "api/decoder_setup.h"
#include "kernel_table.h"
#include "quartet.h"

namespace quartet {
namespace {

constexpr int32_t FRAME_BYTES = 1024;  // 352 kbit/s, where the merge's noise shows most
constexpr int32_t VALUES = 2 * 1024;
constexpr int32_t FRAMES = 6;

// A quiet tone, coded by the exported encoder, then a frame of zeros that
// the decoder rejects.
std::vector<std::vector<uint8_t>> coded_frames() {
  void* encoder = nullptr;
  EXPECT_EQ(OpenEncoder(&encoder), 0);
  EXPECT_EQ(mqInitEncoder(encoder, VALUES, 2, 0, FRAME_BYTES * 8, 44100), 0);
  std::vector<std::vector<uint8_t>> frames;
  std::vector<int16_t> pcm(VALUES);
  for (int32_t f = 0; f < FRAMES; ++f) {
    for (int32_t i = 0; i < 1024; ++i) {
      const double t = (f * 1024 + i) / 44100.0;
      pcm[2 * i] = pcm[2 * i + 1] =
          int16_t(std::lround(328 * std::sin(2 * std::numbers::pi * 1000 * t)));
    }
    frames.emplace_back(FRAME_BYTES);
    mqEncode(encoder, pcm.data(), frames.back().data());
  }
  frames.emplace_back(FRAME_BYTES, 0);
  mqFreeEncoder(encoder);
  CloseEncoder(encoder);
  return frames;
}

// Every frame through an initialised decoder, a rejected one concealed.
std::vector<int16_t> decode_all(void* decoder, const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<int16_t> out;
  std::vector<int16_t> pcm(VALUES);
  for (const std::vector<uint8_t>& frame : frames) {
    if (mqDecode(decoder, frame.data(), 0, pcm.data()) != 0) {
      EXPECT_EQ(mqDecode(decoder, nullptr, -1, pcm.data()), 0);
    }
    out.insert(out.end(), pcm.begin(), pcm.end());
  }
  return out;
}

struct Decoder {
  Decoder() { EXPECT_EQ(OpenDecoder(&handle), 0); }
  ~Decoder() {
    mqFreeDecoder(handle);
    CloseDecoder(handle);
  }
  void* handle = nullptr;
};

std::vector<int16_t> decode_with(int32_t merge, const std::vector<std::vector<uint8_t>>& frames) {
  Decoder decoder;
  EXPECT_EQ(init_decoder_with_merge(decoder.handle, VALUES, 2, 0, FRAME_BYTES * 8, 44100, merge),
            0);
  return decode_all(decoder.handle, frames);
}

TEST(DecoderMerge, ReferenceIsTheExportedDecoderAndPreciseTheFloatMerge) {
  const std::vector<std::vector<uint8_t>> frames = coded_frames();
  Decoder exported;
  ASSERT_EQ(mqInitDecoder(exported.handle, VALUES, 2, 0, FRAME_BYTES * 8, 44100), 0);
  const std::vector<int16_t> expected = decode_all(exported.handle, frames);
  EXPECT_EQ(decode_with(MERGE_REFERENCE, frames), expected);
  // Where the exports merge in floating point too, both give the same.
  const std::vector<int16_t> precise = decode_with(MERGE_PRECISE, frames);
  const KernelTable& table = kernels();
  EXPECT_EQ(precise == expected, table.qmf_merge_kernel == table.qmf_float_merge_kernel);
}

TEST(DecoderMerge, AnotherMergeIsRefusedAndKeepsTheStream) {
  const std::vector<std::vector<uint8_t>> frames = coded_frames();
  const std::vector<int16_t> expected = decode_with(MERGE_PRECISE, frames);
  Decoder decoder;
  ASSERT_EQ(
      init_decoder_with_merge(decoder.handle, VALUES, 2, 0, FRAME_BYTES * 8, 44100, MERGE_PRECISE),
      0);
  for (int32_t merge : {-1, 2}) {
    EXPECT_EQ(init_decoder_with_merge(decoder.handle, VALUES, 2, 0, FRAME_BYTES * 8, 44100, merge),
              QUARTET_E_INVALIDARG);
  }
  EXPECT_EQ(decode_all(decoder.handle, frames), expected);
}

// A handle initialised again with the other merge starts afresh in it: the
// lines of one merge never meet the other.
TEST(DecoderMerge, InitialisingAgainSwitchesTheMerge) {
  const std::vector<std::vector<uint8_t>> frames = coded_frames();
  const std::vector<int16_t> reference = decode_with(MERGE_REFERENCE, frames);
  const std::vector<int16_t> precise = decode_with(MERGE_PRECISE, frames);
  Decoder decoder;
  for (int32_t merge : {MERGE_PRECISE, MERGE_REFERENCE, MERGE_PRECISE}) {
    ASSERT_EQ(init_decoder_with_merge(decoder.handle, VALUES, 2, 0, FRAME_BYTES * 8, 44100, merge),
              0);
    EXPECT_EQ(decode_all(decoder.handle, frames), merge == MERGE_PRECISE ? precise : reference);
  }
}

}  // namespace
}  // namespace quartet
