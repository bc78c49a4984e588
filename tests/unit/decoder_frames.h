// Hand-built frames for the decoder tests: an MSB-first field writer, a plain
// description of one channel's content and the two frame layouts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec_config.h"
#include "decoder/decoder.h"
#include "result.h"

namespace quartet::test {

class FieldWriter {
 public:
  void put(int32_t count, uint32_t value) {
    for (int32_t i = count - 1; i >= 0; --i) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> (bits_ % 8));
      ++bits_;
    }
  }
  int32_t bits() const { return bits_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int32_t bits_ = 0;
};

struct ComponentContent {
  int32_t block;  // 64-line block 0..15
  int32_t offset;
  int32_t sf_index;
  std::vector<int32_t> values;
};

struct GroupContent {
  int32_t values_code = 0;
  int32_t wl = 2;
  int32_t table_set = 1;  // written only when the channel's tonal mode is 3
  int32_t band_used[4] = {1, 1, 1, 1};
  std::vector<ComponentContent> components;  // in block order
};

struct GainPointContent {
  int32_t level_code;
  int32_t location;
};

// One channel as the frame syntax lists it; the defaults are the smallest channel.
struct ChannelContent {
  int32_t weight_index = 15;
  int32_t band_modes[4] = {3, 3, 3, 3};
  int32_t num_bands = 1;
  std::vector<GainPointContent> gain[4];
  int32_t tonal_table_mode = 1;
  std::vector<GroupContent> groups;
  int32_t spectral_table_set = 0;
  std::vector<int32_t> wl = {0};  // one entry per coded subband
  std::vector<int32_t> sf_index = {0};
  std::vector<int32_t> lines;  // quantised lines from line 0, as many as the coded subbands hold
};

inline constexpr int32_t kSubbandStart[33] = {
    0,   8,   16,  24,  32,  40,  48,  56,  64,  80,  96,  112, 128, 144, 160, 176, 192,
    224, 256, 288, 320, 352, 384, 416, 448, 480, 512, 576, 640, 704, 768, 896, 1024};
inline constexpr int32_t kValueBits[8] = {0, 2, 3, 3, 4, 4, 5, 6};

// Code words of run values: table set 1 is the values' own bit patterns; table
// set 0 comes from the configuration's code tables.
inline void put_values(FieldWriter& w, const CodeTable (&family)[2][8], int32_t table_set,
                       int32_t wl, const int32_t* values, int32_t count) {
  const int32_t b = kValueBits[wl];
  const int32_t per_word = wl == 1 ? 2 : 1;
  const uint32_t mask = (1u << b) - 1u;
  for (int32_t i = 0; i < count; i += per_word) {
    uint32_t symbol = static_cast<uint32_t>(values[i]) & mask;
    // A lone last value of a pair table lands in the low bits.
    if (per_word == 2 && i + 1 < count) {
      symbol = (symbol << b) | (static_cast<uint32_t>(values[i + 1]) & mask);
    }
    if (table_set == 1) {
      w.put(b * per_word, symbol);
    } else {
      const CodeWord& code = family[0][wl].codes[symbol];
      ASSERT_GT(code.len, 0) << "value without a code word";
      w.put(code.len, static_cast<uint32_t>(code.code));
    }
  }
}

inline void put_channel(FieldWriter& w, const ChannelContent& c, bool joint_second,
                        const CodecConfig& config) {
  if (joint_second) {
    w.put(4, c.weight_index);
    for (int32_t mode : c.band_modes) w.put(2, mode);
    w.put(2, 3);
  } else {
    w.put(6, 40);
  }
  w.put(2, c.num_bands - 1);
  for (int32_t b = 0; b < c.num_bands; ++b) {
    w.put(3, c.gain[b].size());
    for (const GainPointContent& p : c.gain[b]) {
      w.put(4, p.level_code);
      w.put(5, p.location);
    }
  }
  w.put(5, c.groups.size());
  if (!c.groups.empty()) w.put(2, c.tonal_table_mode);
  for (const GroupContent& g : c.groups) {
    for (int32_t b = 0; b < c.num_bands; ++b) w.put(1, g.band_used[b]);
    w.put(3, g.values_code);
    w.put(3, g.wl);
    const int32_t set = c.tonal_table_mode == 3 ? g.table_set : c.tonal_table_mode;
    if (c.tonal_table_mode == 3) w.put(1, g.table_set);
    for (int32_t k = 0; k < 4 * c.num_bands; ++k) {
      if (!g.band_used[k / 4]) continue;
      int32_t count = 0;
      for (const ComponentContent& comp : g.components) count += comp.block == k;
      w.put(3, count);
      for (const ComponentContent& comp : g.components) {
        if (comp.block != k) continue;
        w.put(6, comp.sf_index);
        w.put(6, comp.offset);
        const int32_t room = 1024 - (64 * k + comp.offset);
        const int32_t n = std::min<int32_t>(g.values_code + 1, room);
        std::vector<int32_t> values = comp.values;
        values.resize(static_cast<std::size_t>(n), 0);
        put_values(w, config.tonal_tables, set, g.wl, values.data(), n);
      }
    }
  }
  const int32_t num_subbands = static_cast<int32_t>(c.wl.size());
  w.put(5, num_subbands - 1);
  w.put(1, c.spectral_table_set);
  for (int32_t wl : c.wl) w.put(3, wl);
  for (int32_t j = 0; j < num_subbands; ++j) {
    if (c.wl[j] != 0) w.put(6, c.sf_index[j]);
  }
  std::vector<int32_t> lines = c.lines;
  lines.resize(1024, 0);
  for (int32_t j = 0; j < num_subbands; ++j) {
    if (c.wl[j] == 0) continue;
    put_values(w, config.spectral_tables, c.spectral_table_set, c.wl[j],
               lines.data() + kSubbandStart[j], kSubbandStart[j + 1] - kSubbandStart[j]);
  }
}

inline std::vector<uint8_t> channel_bytes(const ChannelContent& c, bool joint_second,
                                          const CodecConfig& config) {
  FieldWriter w;
  put_channel(w, c, joint_second, config);
  return w.bytes();
}

// Copies as much of bytes as fits from frame[at] on; a channel too long for
// its room is cut, as damage would cut it.
inline void place(std::vector<uint8_t>& frame, std::size_t at, const std::vector<uint8_t>& bytes) {
  const std::size_t room = at < frame.size() ? frame.size() - at : 0;
  const std::size_t count = std::min(room, bytes.size());
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count),
            frame.begin() + static_cast<std::ptrdiff_t>(at));
}

// Channel 0 from byte 0, channel 1 from the middle of the frame.
inline std::vector<uint8_t> separate_frame(int32_t frame_bytes, const std::vector<uint8_t>& ch0,
                                           const std::vector<uint8_t>& ch1) {
  std::vector<uint8_t> frame(static_cast<std::size_t>(frame_bytes), 0);
  const std::size_t half = static_cast<std::size_t>(frame_bytes / 2);
  place(frame, 0, std::vector<uint8_t>(ch0.begin(), ch0.begin() + std::min(ch0.size(), half)));
  place(frame, half, ch1);
  return frame;
}

// Channel 1 reversed directly behind channel 0, fill up to the end.
inline std::vector<uint8_t> joint_frame(int32_t frame_bytes, const std::vector<uint8_t>& ch0,
                                        const std::vector<uint8_t>& ch1) {
  std::vector<uint8_t> frame(static_cast<std::size_t>(frame_bytes), FILL_BYTE);
  place(frame, 0, ch0);
  place(frame, ch0.size(), std::vector<uint8_t>(ch1.rbegin(), ch1.rend()));
  return frame;
}

// A decoder configuration of one frame size and stereo mode.
class Decoder {
 public:
  Decoder(int32_t frame_bytes, int32_t stereo_mode) : config_(std::make_unique<CodecConfig>()) {
    built_ = build_decoder(2, stereo_mode, 44100, frame_bytes / 2, config_.get()) == 0;
  }
  ~Decoder() { destroy_decoder(config_.get()); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  bool built() const { return built_; }
  CodecConfig& config() { return *config_; }
  int32_t frame_bytes() const { return config_->frame_bytes; }

  std::vector<uint8_t> frame(const ChannelContent& c0, const ChannelContent& c1) {
    const bool joint = config_->stereo_mode == MODE_JOINT;
    const std::vector<uint8_t> ch0 = channel_bytes(c0, false, *config_);
    const std::vector<uint8_t> ch1 = channel_bytes(c1, joint, *config_);
    return joint ? joint_frame(frame_bytes(), ch0, ch1) : separate_frame(frame_bytes(), ch0, ch1);
  }
  int32_t decode(const std::vector<uint8_t>& frame, std::vector<int16_t>& pcm) {
    pcm.resize(2048);
    return decode_frame(frame.data(), pcm.data(), config_.get());
  }
  int32_t decode_empty(std::vector<int16_t>& pcm) {
    pcm.resize(2048);
    return decode_empty_frame(pcm.data(), config_.get());
  }

 private:
  std::unique_ptr<CodecConfig> config_;
  bool built_ = false;
};

// Everything that carries from one frame to the next in the synthesis path, as
// bytes: a fixed-point merge keeps integers in the float lines.
inline std::vector<uint8_t> synthesis_memory(const CodecConfig& config) {
  std::vector<uint8_t> memory;
  auto append = [&memory](const void* p, std::size_t bytes) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    memory.insert(memory.end(), b, b + bytes);
  };
  for (int32_t ch = 0; ch < 2; ++ch) {
    const FilterBankState* s = config.synthesis_states[ch];
    append(s->qmf->line_full, sizeof s->qmf->line_full);
    append(s->qmf->line_low, sizeof s->qmf->line_low);
    append(s->qmf->line_high, sizeof s->qmf->line_high);
    append(s->transform->history, sizeof s->transform->history);
    append(s->band_buffer, DECODER_BAND_BUFFER * sizeof(float));
  }
  return memory;
}

// Subbands 0..n-1 fixed-length at one word length and scale factor, lines given.
inline ChannelContent loud_channel(int32_t num_subbands, int32_t wl, int32_t sf,
                                   std::vector<int32_t> lines) {
  ChannelContent c;
  c.num_bands = 1;
  c.spectral_table_set = 1;
  c.wl.assign(static_cast<std::size_t>(num_subbands), wl);
  c.sf_index.assign(static_cast<std::size_t>(num_subbands), sf);
  c.lines = std::move(lines);
  return c;
}

}  // namespace quartet::test
