/*
 * Turns a rate key and a stereo mode into a filled CodecConfig for either direction. Encoder setup
 * reads per-channel bytes and band limits from the table below, while decoder setup halves the
 * frame size that quartet_frame_bytes_of_kbps gives. Both replace a stereo mode of 0 with a
 * default before they call the builder of their direction. The decoder path clears the config
 * itself; the encoder path expects one already zeroed.
 */
#include "api/bitrate_config.h"

#include <cstring>

#include "decoder/decoder.h"
#include "encoder/encoder.h"
#include "encoder/strategy.h"
#include "result.h"

namespace quartet {

namespace {

// The two byte pairs of a row have the same sum, so the stereo mode does not change the frame
// size: key 94 gives 136 + 136 = 272 bytes separately and 186 + 86 = 272 jointly.
constexpr EncoderRate ENCODER_RATES[] = {
    {33, {48, 48}, {3100, 3100}, {91, 5}, {5500, 100}},
    {47, {68, 68}, {5500, 5500}, {131, 5}, {6800, 100}},
    {66, {96, 96}, {8200, 8200}, {146, 46}, {12400, 3100}},
    {94, {136, 136}, {11000, 11000}, {186, 86}, {15100, 7500}},
    {105, {152, 152}, {13700, 13700}, {186, 118}, {15100, 10300}},
    {132, {192, 192}, {16500, 16500}, {212, 172}, {16500, 13700}},
    {146, {212, 212}, {16500, 16500}, {252, 172}, {19200, 13700}},
    {176, {256, 256}, {19200, 19200}, {300, 212}, {22000, 16500}},
    {188, {272, 272}, {19200, 19200}, {332, 212}, {22000, 16500}},
    {210, {304, 304}, {22000, 22000}, {396, 212}, {22000, 16500}},
    {264, {384, 384}, {22000, 22000}, {556, 212}, {22000, 16500}},
    {292, {424, 424}, {22000, 22000}, {636, 212}, {22000, 16500}},
    {352, {512, 512}, {22000, 22000}, {812, 212}, {22000, 16500}}};

}  // namespace

// The decoder divides every frame evenly; the rate table is the header's.
int32_t decoder_channel_bytes(int32_t key) {
  const int32_t frame_bytes = quartet_frame_bytes_of_kbps(key);
  return frame_bytes > 0 ? frame_bytes / 2 : -1;
}

const EncoderRate* encoder_rate(int32_t key) {
  for (const EncoderRate& rate : ENCODER_RATES) {
    if (rate.key == key) return &rate;
  }
  return nullptr;
}

int32_t build_decoder_config(int32_t key, int32_t stereo_mode, CodecConfig* config) {
  // Whatever the config still owns must be released before the call, since this wipes it.
  std::memset(config, 0, sizeof *config);
  if (stereo_mode == 0) stereo_mode = quartet_default_stereo_mode(key);
  config->stereo_mode = stereo_mode;
  config->sample_rate = SAMPLE_RATE;
  const int32_t channel_bytes = decoder_channel_bytes(key);
  if (channel_bytes < 0) return CONFIG_UNKNOWN_KEY;
  if (build_decoder(CODED_CHANNELS, stereo_mode, SAMPLE_RATE, channel_bytes, config) == RC_FAIL) {
    return CONFIG_FAILED;
  }
  return 0;
}

int32_t build_encoder_config(int32_t key, int32_t stereo_mode, CodecConfig* config,
                             const EncoderStrategy* strategy, int32_t channels) {
  const EncoderRate* rate = encoder_rate(key);
  if (rate == nullptr) return CONFIG_UNKNOWN_KEY;
  if (strategy == nullptr) strategy = &REFERENCE_STRATEGY;
  const int32_t mode = stereo_mode == 0 ? strategy->default_mode(key, channels) : stereo_mode;
  int32_t bytes[2] = {0, 0};
  int32_t limits[2] = {0, 0};
  // With a zeroed config, any other mode leaves the bytes, the limits and config->stereo_mode at
  // 0. The function then returns 0 with nothing built, and init_encoder_with_strategy refuses the
  // result by its frame size of 0.
  if (mode == MODE_SEPARATE || mode == MODE_JOINT) {
    const bool joint = mode == MODE_JOINT;
    for (int32_t ch = 0; ch < 2; ++ch) {
      bytes[ch] = joint ? rate->joint_bytes[ch] : rate->separate_bytes[ch];
      limits[ch] = joint ? rate->joint_limit[ch] : rate->separate_limit[ch];
    }
    config->stereo_mode = mode;
  }
  for (int32_t ch = 0; ch < 2; ++ch) {
    config->enc_channel_bytes[ch] = bytes[ch];
    config->band_limit_hz[ch] = limits[ch];
  }
  // A mode that matches no row yields a frame of 0 bytes, which the
  // initialiser rejects; nothing is built for it.
  if (config->stereo_mode == 0) return 0;
  if (init_encoder_state(CODED_CHANNELS, config->stereo_mode, SAMPLE_RATE, 1, bytes, limits,
                         config) == RC_FAIL) {
    return CONFIG_FAILED;
  }
  const int32_t period = config->budget_period;
  // Separate channels are equal in size, so doubling the first is enough; key 94 gives 272 bytes
  // per period unit in either mode.
  config->output_bytes =
      config->stereo_mode == MODE_JOINT ? period * (bytes[0] + bytes[1]) : period * 2 * bytes[0];
  for (int32_t& entry : config->samples_history) entry = FRAME_SAMPLES;
  config->strategy = strategy;
  return strategy->init_state(config) == RC_FAIL ? CONFIG_FAILED : 0;
}

}  // namespace quartet
