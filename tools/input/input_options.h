// How an audio input is to be read.
#pragma once

#include <cstdint>

namespace quartet {

// Headerless input: 16-bit little-endian interleaved samples.
struct RawFormat {
  bool enabled = false;
  int32_t rate = 44100;
  int32_t channels = 2;
};

struct InputOptions {
  bool allow_resample = true;
  bool downmix = false;  // more than two channels mixed to stereo, else refused
  RawFormat raw;
};

}  // namespace quartet
