// Shared set-up for the encoder tests: a configuration holding the table
// copies and code tables, a channel record linked to it, and an encoder
// configuration of a given rate.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "api/bitrate_config.h"
#include "codec_config.h"
#include "encoder/encoder.h"
#include "huff/code_table.h"
#include "result.h"
#include "tables.h"

namespace quartet::test {

// Tables only: enough for counting, writing, quantising and tonal extraction.
class CodingTables {
 public:
  CodingTables() : config_(std::make_unique<CodecConfig>()) {
    std::memset(config_.get(), 0, sizeof(CodecConfig));
    EXPECT_EQ(build_config_tables(config_.get()), 0);
    EXPECT_EQ(init_code_tables(config_.get()), 0);
    config_->stereo_mode = MODE_SEPARATE;
    config_->num_channels = 2;
  }
  ~CodingTables() {
    free_all_code_tables(config_.get());
    free_config_tables(config_.get());
  }
  CodingTables(const CodingTables&) = delete;
  CodingTables& operator=(const CodingTables&) = delete;

  CodecConfig* config() { return config_.get(); }

  // A zeroed record linked to the configuration.
  std::unique_ptr<ChannelState> record() {
    auto r = std::make_unique<ChannelState>();
    std::memset(r.get(), 0, sizeof(ChannelState));
    r->config = config_.get();
    return r;
  }

 private:
  std::unique_ptr<CodecConfig> config_;
};

// A whole encoder configuration of one rate key and stereo mode.
class EncoderConfig {
 public:
  EncoderConfig(int32_t key, int32_t stereo_mode) : config_(std::make_unique<CodecConfig>()) {
    std::memset(config_.get(), 0, sizeof(CodecConfig));
    built_ = build_encoder_config(key, stereo_mode, config_.get());
  }
  ~EncoderConfig() { free_encoder_state(config_.get()); }
  EncoderConfig(const EncoderConfig&) = delete;
  EncoderConfig& operator=(const EncoderConfig&) = delete;

  int32_t built() const { return built_; }
  CodecConfig* config() { return config_.get(); }

 private:
  std::unique_ptr<CodecConfig> config_;
  int32_t built_;
};

// A record read back by the parser against the record that was written: band
// count, gain points, subband count, word lengths, scale factors and the lines
// of every coded subband.
inline void expect_same_coded_fields(const ChannelState* back, const ChannelState* written) {
  ASSERT_EQ(back->num_bands, written->num_bands);
  for (int32_t b = 0; b < written->num_bands; ++b) {
    ASSERT_EQ(back->gain[b].npoints, written->gain[b].npoints) << "band " << b;
    for (int32_t k = 0; k < written->gain[b].npoints; ++k) {
      EXPECT_EQ(back->gain[b].level_code[k], written->gain[b].level_code[k]);
      EXPECT_EQ(back->gain[b].location[k], written->gain[b].location[k]);
    }
  }
  ASSERT_EQ(back->num_subbands, written->num_subbands);
  const CodecConfig* c = written->config;
  for (int32_t j = 0; j < written->num_subbands; ++j) {
    ASSERT_EQ(back->wl[j], written->wl[j]) << "subband " << j;
    if (written->wl[j] == 0) continue;
    EXPECT_EQ(back->sf_index[j], written->sf_index[j]) << "subband " << j;
    for (int32_t i = c->subband_start[j]; i < c->subband_start[j + 1]; ++i) {
      ASSERT_EQ(back->qspectrum[i], written->qspectrum[i]) << "line " << i;
    }
  }
}

}  // namespace quartet::test
