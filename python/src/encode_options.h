// The choices a caller makes for an encoder, checked with the tool's texts.
#pragma once

#include <cstdint>
#include <string>

namespace quartet {

struct EncodeOptions {
  int32_t kbps = 0;
  int32_t frame_bytes = 0;
  int32_t stereo_mode = 0;  // 0: the strategy's choice for the rate
  int32_t strategy = 0;
};

// The frame size of a rate in kbit/s; false with the cause in `why` for a rate
// the codec does not have.
bool parse_bitrate(int64_t kbps, int32_t &frame_bytes, std::string &why);

// False with the cause in `why` for a rate, stereo mode or encoder name the
// codec does not have.
bool parse_encode_options(int64_t kbps, const std::string &stereo, const std::string &encoder,
                          EncodeOptions &options, std::string &why);

// MODE_JOINT or MODE_SEPARATE for "joint" or "separate", else 0.
int32_t coded_stereo_mode(const std::string &name);

}  // namespace quartet
