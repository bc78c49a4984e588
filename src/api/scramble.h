// Frames cross the interface XORed word by word with the scramble word.
#pragma once

#include <cstdint>
#include <cstring>

#include "quartet.h"

namespace quartet {

// Each 4-byte group, read as a little-endian word, XORed and written back in
// the same byte order; independent of the machine's byte order. Eight bytes a
// step against the key's bytes laid out twice: byte by byte, this took a
// twentieth of a decode at 352 kbit/s.
inline void scramble_frame(const uint8_t* in, uint8_t* out, int32_t words) {
  constexpr uint32_t KEY = QUARTET_SCRAMBLE_WORD;
  uint8_t key_bytes[8];
  for (int32_t b = 0; b < 8; ++b) key_bytes[b] = static_cast<uint8_t>(KEY >> (8 * (b % 4)));
  uint64_t key;
  std::memcpy(&key, key_bytes, sizeof key);
  int32_t w = 0;
  for (; w + 2 <= words; w += 2) {
    uint64_t pair;
    std::memcpy(&pair, in + 4 * w, sizeof pair);
    pair ^= key;
    std::memcpy(out + 4 * w, &pair, sizeof pair);
  }
  for (; w < words; ++w) {
    for (int32_t b = 0; b < 4; ++b) {
      out[4 * w + b] = static_cast<uint8_t>(in[4 * w + b] ^ key_bytes[b]);
    }
  }
}

}  // namespace quartet
