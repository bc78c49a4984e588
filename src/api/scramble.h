// Frames cross the interface XORed word by word with the scramble word.
#pragma once

#include <cstdint>
#include <cstring>

#include "quartet.h"

namespace quartet {

// Each 4-byte group, read as a little-endian word, XORed and written back in
// the same byte order; independent of the machine's byte order.
inline void scramble_frame(const uint8_t* in, uint8_t* out, int32_t words) {
  constexpr uint32_t KEY = QUARTET_SCRAMBLE_WORD;
  for (int32_t w = 0; w < words; ++w) {
    for (int32_t b = 0; b < 4; ++b) {
      out[4 * w + b] = static_cast<uint8_t>(in[4 * w + b] ^ ((KEY >> (8 * b)) & 0xFFu));
    }
  }
}

}  // namespace quartet
