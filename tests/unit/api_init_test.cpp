// The exported initialisers, handles and the frame calls that need no codec.
#include <gtest/gtest.h>

#include <vector>

#include "api/bitrate_config.h"
#include "api/encoder_setup.h"
#include "api/instances.h"
#include "api/rate_key.h"
#include "decoder/decoder.h"
#include "encoder/encoder.h"
#include "memory.h"
#include "quartet.h"
#include "unit/codec_rates.h"

namespace quartet {
namespace {

// Drives the exported open, initialise, encode, decode, free and close calls, and the
// configuration builders beneath them, checking return codes and the fields they fill in. Handles
// opens one encoder and one decoder and releases both when its scope ends, so a test that stops at
// a failed ASSERT still cleans up. Tests cast the opaque handles to EncoderInstance or
// DecoderInstance to read the stored configuration. The allocation tests also use a process-wide
// allocation counter and an injected failure, which has to be disarmed before other code runs.
struct Handles {
  Handles() {
    EXPECT_EQ(OpenEncoder(&encoder), 0);
    EXPECT_EQ(OpenDecoder(&decoder), 0);
  }
  // Free comes before close because it works on the instance that close gives up. Both run
  // whatever state the test left: free returns 0 on a handle that was never initialised or is
  // already freed.
  ~Handles() {
    mqFreeEncoder(encoder);
    mqFreeDecoder(decoder);
    CloseEncoder(encoder);
    CloseDecoder(decoder);
  }
  void* encoder = nullptr;
  void* decoder = nullptr;
};

// The key is close to thousands of bits per second, but neither truncation nor rounding gives
// every value. A mono frame of 384 bytes is 3072 * 44100 / 1024 = 132300 bits per second, key 132,
// and 264600 gives 264, not 265. Yet 544 bytes make 187425, whose key is 188.
TEST(RateKey, ReplacesFourKeysAndNeverOverflows) {
  EXPECT_EQ(compute_rate_key(2048, 2, 544 * 8, 44100), 188);
  EXPECT_EQ(compute_rate_key(2048, 2, 608 * 8, 44100), 210);
  EXPECT_EQ(compute_rate_key(2048, 2, 768 * 8, 44100), 264);
  EXPECT_EQ(compute_rate_key(2048, 2, 1024 * 8, 44100), 352);
  EXPECT_EQ(compute_rate_key(1024, 1, 384 * 8, 44100), 132);
  EXPECT_EQ(compute_rate_key(2048, 2, 48 * 8, 44100), 17);
  EXPECT_EQ(compute_rate_key(2048, 2, INT32_MAX, INT32_MAX), -1);  // too large for a key
  // The two negatives multiply to 33075 bits per second, which would pass for the valid key 33, so
  // the signs have to be looked at before the product.
  EXPECT_EQ(compute_rate_key(2048, 2, -768, -44100), -1);
}

TEST(InitArguments, RejectedBeforeAnythingIsBuilt) {
  struct Case {
    int32_t samples, channels, frame_bits, rate;
  };
  const Case cases[] = {
      {1024, 2, 3072, 44100},       // samples must be channels x 1024
      {2048, 1, 3072, 44100},       //
      {3072, 3, 3072, 44100},       // at most two channels
      {0, 0, 3072, 44100},          //
      {-2048, -2, 3072, 44100},     //
      {2048, 2, 48 * 8, 44100},     // key 17: no such rate
      {2048, 2, 384 * 8, 48000},    // only 44100 Hz
      {2048, 2, 384 * 8, 0},        //
      {2048, 2, 384 * 8, -44100},   //
      {2048, 2, -384 * 8, -44100},  // a positive key from two negatives
      {2048, 2, INT32_MAX - 7, INT32_MAX},
      {2048, 2, INT32_MIN, INT32_MIN},
      {INT32_MIN, 2, 3072, 44100},
  };
  // Fresh handles for each row keep one rejected call from influencing the next. The two sides
  // report the same bad arguments with different codes.
  for (const Case& c : cases) {
    Handles h;
    EXPECT_EQ(mqInitEncoder(h.encoder, c.samples, c.channels, 0, c.frame_bits, c.rate),
              E_ENCODER_SETUP)
        << c.samples << " " << c.channels << " " << c.frame_bits << " " << c.rate;
    EXPECT_EQ(mqInitDecoder(h.decoder, c.samples, c.channels, 0, c.frame_bits, c.rate),
              E_INVALIDARG)
        << c.samples << " " << c.channels << " " << c.frame_bits << " " << c.rate;
  }
  Handles h;
  EXPECT_EQ(mqInitEncoder(h.encoder, 2048, 2, 0, 0, 44100), E_ENCODER_SETUP);
  // 3071 bits is not a whole number of bytes, though its rate of about 132256 bits per second lies
  // in the same thousand as that of 3072 bits. The key alone would not tell them apart.
  EXPECT_EQ(mqInitDecoder(h.decoder, 2048, 2, 0, 3071, 44100), E_INVALIDARG);
  EXPECT_EQ(mqInitEncoder(h.encoder, 2048, 2, 7, 3072, 44100), E_ENCODER_SETUP);  // no row
  EXPECT_EQ(mqInitEncoder(nullptr, 2048, 2, 0, 3072, 44100), E_ENCODER_SETUP);
  EXPECT_EQ(mqInitDecoder(nullptr, 2048, 2, 0, 3072, 44100), E_INVALIDARG);
}

TEST(InitArguments, EveryFrameSizeInEveryModeOnBothSides) {
  for (int32_t bytes : test::FRAME_SIZES) {
    for (int32_t channels : {1, 2}) {
      // Mono is accepted with every stereo mode too, so the mode is no reason to reject a single
      // channel.
      for (int32_t mode : {0, MODE_SEPARATE, MODE_JOINT}) {
        Handles h;
        ASSERT_EQ(mqInitEncoder(h.encoder, channels * 1024, channels, mode, bytes * 8, 44100), 0)
            << bytes << " " << channels << " " << mode;
        ASSERT_EQ(mqInitDecoder(h.decoder, channels * 1024, channels, mode, bytes * 8, 44100), 0)
            << bytes << " " << channels << " " << mode;
        const auto* enc = static_cast<EncoderInstance*>(h.encoder);
        EXPECT_EQ(enc->config.frame_bytes, bytes);
        EXPECT_EQ(enc->config.output_bytes, bytes);
        EXPECT_EQ(static_cast<DecoderInstance*>(h.decoder)->config.frame_bytes, bytes);
      }
    }
  }
}

TEST(Configurations, EncoderRowsByKeyAndMode) {
  struct Case {
    int32_t key, mode, used_mode, bytes0, bytes1, subbands0, subbands1;
  };
  // The two channel budgets add up to the whole frame: 186 + 86 = 272 bytes for key 94, 91 + 5 =
  // 96 for key 33. Mode 0 takes the default of the rate, which is joint for key 94 but separate
  // for key 105.
  const Case cases[] = {
      {94, 0, MODE_JOINT, 186, 86, 29, 21},
      {105, 0, MODE_SEPARATE, 152, 152, 28, 28},
      {33, MODE_JOINT, MODE_JOINT, 91, 5, 18, 1},
      {33, 0, MODE_JOINT, 91, 5, 18, 1},
      {352, MODE_JOINT, MODE_JOINT, 812, 212, 32, 30},
      {352, MODE_SEPARATE, MODE_SEPARATE, 512, 512, 32, 32},
  };
  for (const Case& c : cases) {
    CodecConfig config{};
    ASSERT_EQ(build_encoder_config(c.key, c.mode, &config), 0) << c.key;
    EXPECT_EQ(config.stereo_mode, c.used_mode) << c.key;
    EXPECT_EQ(config.enc_channel_bytes[0], c.bytes0) << c.key;
    EXPECT_EQ(config.enc_channel_bytes[1], c.bytes1) << c.key;
    EXPECT_EQ(config.encoder_channels[0]->max_subbands, c.subbands0) << c.key;
    EXPECT_EQ(config.encoder_channels[1]->max_subbands, c.subbands1) << c.key;
    EXPECT_EQ(config.encoder_channels[0]->budget_bytes, c.bytes0) << c.key;
    EXPECT_EQ(config.encoder_channels[1]->budget_bytes, c.bytes1) << c.key;
    EXPECT_EQ(config.samples_history[2], 1024);
    free_encoder_state(&config);
  }
}

TEST(Configurations, DecoderTablesDoNotDependOnTheMode) {
  CodecConfig config{};
  EXPECT_EQ(build_decoder_config(17, 0, &config), CONFIG_UNKNOWN_KEY);
  ASSERT_EQ(build_decoder_config(352, MODE_JOINT, &config), 0);
  EXPECT_EQ(config.frame_bytes, 1024);
  // Half of the 1024-byte frame even in joint mode, where the encoder's second channel gets 212
  // bytes for the same key.
  EXPECT_EQ(config.channel[1]->channel_bytes, 512);
  destroy_decoder(&config);
  ASSERT_EQ(build_decoder_config(33, MODE_SEPARATE, &config), 0);
  EXPECT_EQ(config.frame_bytes, 96);
  destroy_decoder(&config);
  ASSERT_EQ(build_decoder_config(66, 0, &config), 0);
  EXPECT_EQ(config.stereo_mode, MODE_JOINT);
  destroy_decoder(&config);
  ASSERT_EQ(build_decoder_config(132, 7, &config), 0);
  EXPECT_EQ(config.stereo_mode, 7);  // stored as given, decoded as separate
  destroy_decoder(&config);
  EXPECT_EQ(build_encoder_config(17, 0, &config), CONFIG_UNKNOWN_KEY);
}

TEST(Decode, ModeOneBeforeAnyFrameIsSilence) {
  for (int32_t channels : {1, 2}) {
    Handles h;
    ASSERT_EQ(mqInitDecoder(h.decoder, channels * 1024, channels, 0, 384 * 8, 44100), 0);
    // One sample past the PCM frame shows how much the decoder writes.
    std::vector<int16_t> pcm(channels * 1024 + 1, 123);
    // Mode 1 accepts a null frame, which mode 0 refuses. The fill value 123 makes sure that the
    // zeros were written by the decoder.
    EXPECT_EQ(mqDecode(h.decoder, nullptr, 1, pcm.data()), 0);
    for (int32_t i = 0; i < channels * 1024; ++i) ASSERT_EQ(pcm[i], 0) << i;
    EXPECT_EQ(pcm.back(), 123);
  }
}

TEST(Handles, NullAndUninitialisedHandlesAreHarmless) {
  int16_t pcm[2048] = {};
  uint8_t frame[1024] = {};
  EXPECT_EQ(mqDecode(nullptr, frame, 0, pcm), E_NO_INSTANCE);
  // Encoding reports 0 here as well, so its result does not reveal a missing instance.
  EXPECT_EQ(mqEncode(nullptr, pcm, frame), 0);
  EXPECT_EQ(mqFreeEncoder(nullptr), 0);
  EXPECT_EQ(mqFreeDecoder(nullptr), 0);
  CloseEncoder(nullptr);
  CloseDecoder(nullptr);
  EXPECT_EQ(OpenEncoder(nullptr), E_OUTOFMEMORY);

  Handles h;
  frame[0] = 0xAB;
  EXPECT_EQ(mqEncode(h.encoder, pcm, frame), 0);
  EXPECT_EQ(frame[0], 0xAB);  // nothing written
  EXPECT_EQ(mqDecode(h.decoder, frame, 0, pcm), E_DECODE_FAILED);
  EXPECT_EQ(mqDecode(h.decoder, frame, 1, pcm), E_DECODE_FAILED);
  EXPECT_EQ(mqDecode(h.decoder, frame, -1, pcm), E_DECODE_FAILED);
  EXPECT_EQ(mqFreeEncoder(h.encoder), 0);  // no flush on an uninitialised encoder
  EXPECT_EQ(static_cast<EncoderInstance*>(h.encoder)->frame_counter, 0);

  ASSERT_EQ(mqInitDecoder(h.decoder, 2048, 2, 0, 384 * 8, 44100), 0);
  EXPECT_EQ(mqDecode(h.decoder, nullptr, 0, pcm), E_DECODE_FAILED);
  EXPECT_EQ(mqDecode(h.decoder, frame, 0, nullptr), E_DECODE_FAILED);
  // Free drops the configuration but leaves the handle open: later calls on it still return a
  // code, and decoding fails as it did before initialisation.
  EXPECT_EQ(mqFreeDecoder(h.decoder), 0);
  EXPECT_EQ(mqFreeDecoder(h.decoder), 0);  // twice is harmless
  EXPECT_EQ(mqDecode(h.decoder, frame, 0, pcm), E_DECODE_FAILED);
}

TEST(Handles, InitialisingTwiceReleasesTheFirstConfiguration) {
  Handles h;
  const uint64_t before = mem_allocation_count();
  ASSERT_EQ(mqInitDecoder(h.decoder, 2048, 2, 0, 384 * 8, 44100), 0);
  ASSERT_EQ(mqInitEncoder(h.encoder, 1024, 1, 0, 192 * 8, 44100), 0);
  // Shows that the builds go through the counted allocator.
  EXPECT_GT(mem_allocation_count(), before);
  ASSERT_EQ(mqInitDecoder(h.decoder, 1024, 1, MODE_JOINT, 1024 * 8, 44100), 0);
  ASSERT_EQ(mqInitEncoder(h.encoder, 2048, 2, MODE_SEPARATE, 96 * 8, 44100), 0);
  EXPECT_EQ(static_cast<DecoderInstance*>(h.decoder)->frame_bytes, 1024);
  EXPECT_EQ(static_cast<EncoderInstance*>(h.encoder)->config.frame_bytes, 96);
  // The leak checker of the sanitizer run holds the release of the first builds.
}

// One initialisation of a handle of its kind, as a host or a front end asks for it.
struct InitCase {
  const char* name;
  bool encoder;
  // The strategy matters only to the encoder; decoder rows carry 0, which init ignores.
  int32_t channels, mode, bytes, strategy;
  int32_t init(void* handle) const {
    const int32_t samples = channels * 1024;
    return encoder ? init_encoder_with_strategy(handle, samples, channels, mode, bytes * 8, 44100,
                                                strategy)
                   : mqInitDecoder(handle, samples, channels, mode, bytes * 8, 44100);
  }
};

const InitCase INIT_CASES[] = {
    {"encoder, mono", true, 1, 0, 384, ENCODER_REFERENCE},
    {"encoder, separate", true, 2, MODE_SEPARATE, 96, ENCODER_REFERENCE},
    {"encoder, joint", true, 2, MODE_JOINT, 1024, ENCODER_REFERENCE},
    {"perceptual encoder, stereo", true, 2, 0, 384, ENCODER_PERCEPTUAL},
    {"perceptual encoder, mono", true, 1, MODE_JOINT, 192, ENCODER_PERCEPTUAL},
    {"decoder, mono", false, 1, 0, 384, 0},
    {"decoder, joint", false, 2, MODE_JOINT, 96, 0},
    {"decoder, separate", false, 2, MODE_SEPARATE, 1024, 0},
};

TEST(Handles, AllocationFailureAnywhereIsOutOfMemoryAndReleased) {
  for (const InitCase& c : INIT_CASES) {
    SCOPED_TRACE(c.name);
    uint64_t points = 0;
    {
      Handles h;
      // Counted after the handles are opened, so that points covers the initialisation alone.
      const uint64_t before = mem_allocation_count();
      ASSERT_EQ(c.init(c.encoder ? h.encoder : h.decoder), 0);
      points = mem_allocation_count() - before;
    }
    // With a count of zero the sweep below would shrink to a single run that expects success.
    EXPECT_GT(points, 2u);
    // Each allocation in turn fails, and one past the last fails nothing.
    for (uint64_t fail_at = 1; fail_at <= points + 1; ++fail_at) {
      // Opened before the failure is armed, since opening allocates too and would use up the
      // count. With 5 points, runs 1 to 5 must fail and run 6 must succeed.
      Handles h;
      void* handle = c.encoder ? h.encoder : h.decoder;
      mem_fail_after(fail_at);
      const int32_t rc = c.init(handle);
      mem_fail_after(0);
      EXPECT_EQ(rc, fail_at <= points ? E_OUTOFMEMORY : 0) << "allocation " << fail_at;
      // The partial build is released by the free function (the sanitizer run
      // checks), or by the next initialisation, which then succeeds.
      if (rc != 0 && fail_at % 2 == 0) {
        // Even failure points retry on the half-built handle; odd ones leave it to the destructor
        // of Handles.
        EXPECT_EQ(c.init(handle), 0) << "allocation " << fail_at;
      }
    }
    // A failure that is no allocation's is still the parameters' after one that was.
    Handles h;
    mem_fail_after(1);
    EXPECT_EQ(c.init(c.encoder ? h.encoder : h.decoder), E_OUTOFMEMORY);
    mem_fail_after(0);
    // A 48-byte frame gives key 17, which has no configuration, so the earlier out-of-memory
    // result must not be reported again.
    EXPECT_EQ(mqInitEncoder(h.encoder, 2048, 2, 0, 48 * 8, 44100), E_ENCODER_SETUP);
    EXPECT_EQ(mqInitDecoder(h.decoder, 2048, 2, 0, 48 * 8, 44100), E_INVALIDARG);
  }
  // A non-null start value, never dereferenced, so the null check below proves that the failed
  // open cleared it.
  void* handle = reinterpret_cast<void*>(1);
  mem_fail_after(1);
  EXPECT_EQ(OpenDecoder(&handle), E_OUTOFMEMORY);
  EXPECT_EQ(handle, nullptr);
  mem_fail_after(0);
}

}  // namespace
}  // namespace quartet
