// How far the parser can read into one channel's data, whatever the frame says.
#pragma once

#include <algorithm>
#include <cstdint>

#include "channel_syntax.h"
#include "codec_config.h"
#include "tables.h"

namespace quartet {

inline constexpr int32_t LONGEST_CODE_WORD = 8;  // bits; the longest word of any table

namespace syntax {

// Walks the syntax with every field at the content that makes the channel
// longest: its largest value, except that block counts stop where the pool of
// components is full and components start at their block's first line, so
// that all their values exist. Every value costs the longest code word.
struct Widest {
  int32_t bits = 0;
  int32_t components = 0;

  constexpr void field(Field field, int32_t& value, int32_t bias) {
    bits += syntax::bits(field);
    if (field == Field::BLOCK_COUNT) {
      value = std::min(largest(field), MAX_TONAL_COMPONENTS - components);
    } else if (field == Field::COMPONENT_POSITION) {
      value = bias;
    } else {
      value = largest(field) + bias;
    }
  }
  constexpr void constant(Field field, int32_t) { bits += syntax::bits(field); }
  constexpr void implied(int32_t& value, int32_t content) { value = content; }
  constexpr TonalComponent* component(ChannelState& r, TonalGroup&, int32_t, int32_t) {
    return &r.tonal_components[components++];
  }
  constexpr const Widest* table(Codes, int32_t, int32_t) const { return this; }
  constexpr int32_t code_words(const Widest*, int32_t*, int32_t count) {
    bits += count * LONGEST_CODE_WORD;
    return 0;
  }
  constexpr void uncoded(int32_t*, int32_t) {}
};

constexpr int32_t widest_channel_bits(int32_t joint_second) {
  CodecConfig config{};
  for (int32_t j = 0; j < 32; ++j) {
    config.subband_start[j] = SUBBAND_START[j];
    config.subband_width[j] = SUBBAND_WIDTH[j];
  }
  ChannelState record{};
  record.joint_second = joint_second;
  record.config = &config;
  Widest widest;
  walk_channel(widest, record);
  return widest.bits;
}

}  // namespace syntax

inline constexpr int32_t MAX_CHANNEL_BITS =
    std::max(syntax::widest_channel_bits(0), syntax::widest_channel_bits(1));

// Bytes the parser may touch from a channel's first byte: its bits plus the
// lookahead of the field reader and the eight-byte code-word window.
inline constexpr int32_t CHANNEL_READ_BYTES = (MAX_CHANNEL_BITS + 7) / 8 + 8;

}  // namespace quartet
