/*
 * Builds the messages for refused option values around the text the user gave; only the bit rate
 * message computes a hint from it.
 */
#include "option_texts.h"

#include "codec_params.h"

namespace quartet {

std::string invalid_bitrate_text(const std::string &given) {
  // At most nine digits, so std::stoll can neither throw nor overflow: "999999999" gets a nearest
  // rate, while "1234567890", "-5", "12k" and an empty value get only the list of valid rates.
  const bool number = !given.empty() && given.size() <= 9 &&
                      given.find_first_not_of("0123456789") == std::string::npos;
  const std::string nearest = number ? " (the nearest valid rate is " +
                                           std::to_string(nearest_kbps(std::stoll(given))) + ")"
                                     : "";
  return "invalid bit rate '" + given + "'" + nearest +
         "; valid rates in kbit/s: " + valid_rates_text();
}

std::string invalid_encoder_text(const std::string &given) {
  return "invalid encoder '" + given + "'; choose perceptual or reference";
}

std::string invalid_stereo_text(const std::string &given) {
  return "invalid stereo mode '" + given + "'; choose auto, joint or separate";
}

std::string invalid_tag_text(const std::string &given) {
  return "invalid tag '" + given + "'; give NAME=VALUE";
}

std::string tag_not_utf8_text(const std::string &name) {
  return "the text of tag '" + name + "' is not UTF-8";
}

}  // namespace quartet
