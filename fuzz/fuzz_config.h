// The configuration a fuzz input chooses with its first byte.
#pragma once

#include <cstdint>

namespace quartet_fuzz {

inline constexpr int32_t FRAME_SIZES[13] = {96, 136, 192, 272, 304, 384, 424,
                                            512, 544, 608, 768, 848, 1024};

struct StreamChoice {
  int32_t frame_bytes;
  int32_t stereo_mode;  // 0, 2 or 18
  int32_t channels;     // 1 or 2
};

inline StreamChoice choose_stream(uint8_t byte) {
  static constexpr int32_t MODES[3] = {0, 2, 18};
  StreamChoice c;
  c.frame_bytes = FRAME_SIZES[byte % 13];
  c.stereo_mode = MODES[(byte / 13) % 3];
  c.channels = (byte / 39) % 2 + 1;
  return c;
}

}  // namespace quartet_fuzz
