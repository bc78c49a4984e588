// The decoder target's input: a small header that sets the state a stream
// would have reached (configuration, the previous frame's records, the filter
// memories, what is asked of the decoder), then one coded frame. One frame per
// input keeps every execution short; the header reaches the states that only
// a long stream would otherwise build up.
//
//   byte 0   the configuration (choose_stream)
//   byte 1   bits 0-1 the calls (DecodeCalls), bits 2-3 the previous frame of
//            channel 0 / 1 was rejected, bits 4-7 the filter memories' level
//            (0 silent, k: values up to 2^k)
//   then, per channel, bit-packed as the frame's own fields: coded bands - 1
//   (2 bits), weight index (4), four band modes (2 each), and for each coded
//   band its gain points: count (3), then level code (4) and location (5)
//   the frame: from the next whole byte on
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quartet_fuzz {

enum DecodeCalls : uint8_t {
  CALL_FRAME = 0,             // the frame
  CALL_FRAME_THEN_EMPTY = 1,  // the frame, then one without data
  CALL_EMPTY = 2,             // one frame without data, from the header's state alone
  CALL_FRAME_THEN_REPEAT = 3  // the frame, then the decoder repeats it
};

struct GainPoints {
  uint8_t count = 0;
  uint8_t level_code[7] = {};
  uint8_t location[7] = {};
};

struct PreviousFrame {
  uint8_t num_bands = 4;  // 1..4
  uint8_t weight_index = 15;
  uint8_t band_modes[4] = {3, 3, 3, 3};
  GainPoints gain[4];
};

struct DecodeHeader {
  uint8_t config = 0;
  uint8_t calls = CALL_FRAME;
  bool rejected[2] = {false, false};
  uint8_t memory_level = 0;
  PreviousFrame previous[2];
};

// Fields the input does not reach read as 0. Returns the offset of the frame.
inline size_t read_decode_header(const uint8_t* data, size_t size, DecodeHeader& h) {
  size_t bit = 16;
  auto take = [&](int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i, ++bit) {
      const size_t byte = bit >> 3;
      v = (v << 1) | (byte < size ? (data[byte] >> (7 - (bit & 7))) & 1u : 0u);
    }
    return static_cast<uint8_t>(v);
  };
  h.config = size > 0 ? data[0] : 0;
  const uint8_t flags = size > 1 ? data[1] : 0;
  h.calls = flags & 3;
  h.rejected[0] = (flags >> 2) & 1;
  h.rejected[1] = (flags >> 3) & 1;
  h.memory_level = flags >> 4;
  for (PreviousFrame& p : h.previous) {
    p.num_bands = take(2) + 1;
    p.weight_index = take(4);
    for (uint8_t& mode : p.band_modes) mode = take(2);
    for (int b = 0; b < p.num_bands; ++b) {
      GainPoints& g = p.gain[b];
      g.count = take(3);
      for (int k = 0; k < g.count; ++k) {
        g.level_code[k] = take(4);
        g.location[k] = take(5);
      }
    }
  }
  return (bit + 7) >> 3;
}

// The inverse, for seeds.
inline std::vector<uint8_t> write_decode_header(const DecodeHeader& h) {
  std::vector<uint8_t> out = {
      h.config, static_cast<uint8_t>(h.calls | h.rejected[0] << 2 | h.rejected[1] << 3 |
                                     h.memory_level << 4)};
  size_t bit = 16;
  auto put = [&](uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i, ++bit) {
      if ((bit >> 3) >= out.size()) out.push_back(0);
      out[bit >> 3] |= static_cast<uint8_t>(((value >> i) & 1u) << (7 - (bit & 7)));
    }
  };
  for (const PreviousFrame& p : h.previous) {
    put(p.num_bands - 1u, 2);
    put(p.weight_index, 4);
    for (uint8_t mode : p.band_modes) put(mode, 2);
    for (int b = 0; b < p.num_bands; ++b) {
      put(p.gain[b].count, 3);
      for (int k = 0; k < p.gain[b].count; ++k) {
        put(p.gain[b].level_code[k], 4);
        put(p.gain[b].location[k], 5);
      }
    }
  }
  return out;
}

}  // namespace quartet_fuzz
