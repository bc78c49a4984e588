// The records behind the exported handles.
#pragma once

#include <cstdint>

#include "codec_config.h"

namespace quartet {

// The first member of both records, set by the open functions, so that every
// export can refuse a handle of the other direction before reading anything
// else of it. ASCII "QENC" and "QDEC": neither zero nor a small count, which
// zero-filled or reused memory would most likely hold.
enum class InstanceKind : uint32_t { ENCODER = 0x51454E43u, DECODER = 0x51444543u };

struct EncoderInstance {
  InstanceKind kind;
  int32_t num_channels;
  int32_t frame_counter;     // encode_frame calls so far
  int32_t samples_per_call;  // num_channels x 1024
  uint8_t* work_frame;       // 2048 bytes: the frame before scrambling
  int16_t* mono_buffer;      // one channel only: input doubled into pairs
  CodecConfig config;
  int32_t ready;  // 1 once an initialisation completed; frames need it
};

struct DecoderInstance {
  InstanceKind kind;
  int32_t num_channels;
  int32_t frame_bytes;
  int32_t pcm_frame_bytes;
  uint8_t* frame_buffer;  // last coded frame given, unscrambled
  int16_t* mono_buffer;   // one channel only: decoded pairs
  CodecConfig config;
};

inline constexpr int32_t WORK_FRAME_BYTES = 2048;

}  // namespace quartet
