/*
 * Turns a caller's bitrate, stereo name and encoder name into EncodeOptions, stopping at the first
 * invalid one with its text in `why`.
 */
#include "encode_options.h"

#include "api/encoder_setup.h"
#include "codec_params.h"
#include "option_texts.h"
#include "quartet.h"

namespace quartet {

int32_t coded_stereo_mode(const std::string &name) {
  if (name == "joint") return MODE_JOINT;
  if (name == "separate") return MODE_SEPARATE;
  return 0;
}

bool parse_bitrate(int64_t kbps, int32_t &frame_bytes, std::string &why) {
  // The range test comes before the narrowing cast; otherwise 2^32 + 132 would wrap to 132 and
  // pass as a valid rate.
  frame_bytes = kbps > 0 && kbps <= INT32_MAX ? quartet_frame_bytes_of_kbps(int32_t(kbps)) : 0;
  if (frame_bytes != 0) return true;
  why = invalid_bitrate_text(std::to_string(kbps));
  return false;
}

bool parse_encode_options(int64_t kbps, const std::string &stereo, const std::string &encoder,
                          EncodeOptions &options, std::string &why) {
  if (!parse_bitrate(kbps, options.frame_bytes, why)) return false;
  options.kbps = int32_t(kbps);
  options.strategy = encoder_strategy_by_name(encoder.c_str());
  if (options.strategy < 0) {
    why = invalid_encoder_text(encoder);
    return false;
  }
  options.stereo_mode = coded_stereo_mode(stereo);
  // 0 stands both for "auto" and for an unknown name, so only the text itself tells them apart.
  if (options.stereo_mode == 0 && stereo != "auto") {
    why = invalid_stereo_text(stereo);
    return false;
  }
  return true;
}

}  // namespace quartet
