// The thirteen bit-rate configurations of both directions.
#pragma once

#include <cstdint>

#include "codec_config.h"

namespace quartet {

struct EncoderStrategy;

inline constexpr int32_t CONFIG_UNKNOWN_KEY = -3;
inline constexpr int32_t CONFIG_FAILED = -1;

struct EncoderRate {
  int32_t key;
  int32_t separate_bytes[2];
  int32_t separate_limit[2];
  int32_t joint_bytes[2];
  int32_t joint_limit[2];
};

// Per-channel bytes of a key for the decoder, or -1.
int32_t decoder_channel_bytes(int32_t key);
// The encoder row of a key, or null.
const EncoderRate* encoder_rate(int32_t key);

// 0, CONFIG_UNKNOWN_KEY or CONFIG_FAILED.
int32_t build_decoder_config(int32_t key, int32_t stereo_mode, CodecConfig* config);
// strategy: the encoder's decisions (null: reference); channels: the host's
// channel count, which a strategy may weigh in its choice of mode.
int32_t build_encoder_config(int32_t key, int32_t stereo_mode, CodecConfig* config,
                             const EncoderStrategy* strategy = nullptr, int32_t channels = 2);

}  // namespace quartet
