// The configuration a fuzz input chooses with its first byte.
#pragma once

#include <cstdint>

#include "../tests/unit/codec_rates.h"

namespace quartet_fuzz {

struct StreamChoice {
  int32_t frame_bytes;
  int32_t stereo_mode;  // 0, 2 or 18
  int32_t channels;     // 1 or 2
  int32_t strategy;     // the encoder's: 0 reference, 1 perceptual
};

inline StreamChoice choose_stream(uint8_t byte) {
  static constexpr int32_t MODES[3] = {0, 2, 18};
  StreamChoice c;
  c.frame_bytes = quartet::test::FRAME_SIZES[byte % 13];
  c.stereo_mode = MODES[(byte / 13) % 3];
  c.channels = (byte / 39) % 2 + 1;
  c.strategy = (byte / 78) % 2;
  return c;
}

}  // namespace quartet_fuzz
