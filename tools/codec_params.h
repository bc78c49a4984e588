// The codec's fixed parameters as the tool needs them: rates, frame sizes,
// stereo modes and the delay between encoder input and decoder output.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>

namespace quartet {

inline constexpr int32_t SAMPLE_RATE = 44100;
inline constexpr int32_t FRAME_SAMPLES = 1024;  // per channel and call

// Decoder output lags encoder input by two calls plus the QMF trees' delay.
inline constexpr int32_t ENCODER_DELAY = 2 * FRAME_SAMPLES + 141;

struct RateEntry {
  int32_t kbps;
  int32_t frame_bytes;
};

inline constexpr RateEntry RATE_TABLE[] = {
    {33, 96},   {47, 136},  {66, 192},  {94, 272},  {105, 304}, {132, 384}, {146, 424},
    {176, 512}, {188, 544}, {210, 608}, {264, 768}, {292, 848}, {352, 1024},
};

inline constexpr int32_t DEFAULT_KBPS = 132;

// Sizes of per-frame working buffers.
inline constexpr int32_t MAX_CHANNELS = 2;
inline constexpr int32_t MAX_FRAME_BYTES = RATE_TABLE[std::size(RATE_TABLE) - 1].frame_bytes;

// 0 when the rate is not one of the table's.
int32_t frame_bytes_for_kbps(int32_t kbps);
int32_t kbps_for_frame_bytes(int32_t frame_bytes);

// The table's rate closest to `kbps`; the higher one of two as close.
int32_t nearest_kbps(int64_t kbps);

// "33, 47, ..., 352"
std::string valid_rates_text();

bool is_stereo_mode(int32_t mode);
const char *stereo_mode_name(int32_t mode);

}  // namespace quartet
