/*
 * Turns the names and rates a user gives into codec values, and words the refusal when there is
 * none. parse_encode_options runs the rate, encoder and stereo lookups in turn, and the refusals
 * list their choices from the same tables the lookups search. encoder_by_name and
 * stereo_choice_by_name report an unknown name as -1, while the rate lookup reports failure as a
 * frame size of 0.
 */
#include "options.h"

#include <iterator>
#include <vector>

#include "api/encoder_setup.h"
#include "codec_params.h"

namespace quartet {

namespace {

// "a, b or c"
std::string choice_text(const std::vector<const char*>& names) {
  std::string text;
  // The last name is joined with "or": two names give "a or b", three give "a, b or c".
  for (size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + std::string(names[i]);
  return text;
}

// The names of `choices` from the `first` on.
template <typename Choice, size_t N>
std::vector<const char*> names_of(const Choice (&choices)[N], size_t first = 0) {
  std::vector<const char*> names;
  for (size_t i = first; i < N; ++i) names.push_back(choices[i].name);
  return names;
}

}  // namespace

int32_t encoder_by_name(const std::string& name) {
  for (const EncoderChoice& choice : ENCODER_CHOICES)
    if (name == choice.name) return encoder_strategy_by_name(choice.name);
  return -1;
}

int32_t default_encoder() { return encoder_by_name(DEFAULT_ENCODER); }

const char* encoder_name(int32_t strategy) {
  // The table holds no strategy values, so its names are looked up in turn until one yields
  // `strategy`.
  for (const EncoderChoice& choice : ENCODER_CHOICES)
    if (encoder_by_name(choice.name) == strategy) return choice.name;
  return "unknown";
}

int32_t stereo_choice_by_name(const std::string& name) {
  for (const NamedChoice& choice : STEREO_CHOICES)
    if (name == choice.name) return choice.value;
  return -1;
}

int32_t coded_stereo_mode(const std::string& name) {
  const int32_t mode = stereo_choice_by_name(name);
  // Both the 0 of "auto" and the -1 of an unknown name become 0, so the caller cannot tell them
  // apart.
  return mode > 0 ? mode : 0;
}

const char* stereo_mode_name(int32_t mode) {
  // The test for 0 keeps "auto" from being given as the mode of a coded stream.
  for (const NamedChoice& choice : STEREO_CHOICES)
    if (mode != 0 && mode == choice.value) return choice.name;
  return "unknown";
}

bool parse_bitrate(int64_t kbps, int32_t& frame_bytes, std::string& why) {
  // The range is checked before the cast, as 4294967428 would otherwise narrow to 132.
  frame_bytes = kbps > 0 && kbps <= INT32_MAX ? quartet_frame_bytes_of_kbps(int32_t(kbps)) : 0;
  if (frame_bytes != 0) return true;
  why = invalid_bitrate_text(std::to_string(kbps));
  return false;
}

bool parse_encode_options(int64_t kbps, const std::string& stereo, const std::string& encoder,
                          EncodeOptions& options, std::string& why) {
  // The first refusal ends the checks, so `options` may be partly filled when the result is false.
  if (!parse_bitrate(kbps, options.frame_bytes, why)) return false;
  options.kbps = int32_t(kbps);
  options.strategy = encoder_by_name(encoder);
  if (options.strategy < 0) {
    why = invalid_encoder_text(encoder);
    return false;
  }
  options.stereo_mode = stereo_choice_by_name(stereo);
  if (options.stereo_mode < 0) {
    why = invalid_stereo_text(stereo);
    return false;
  }
  return true;
}

std::string invalid_bitrate_text(const std::string& given) {
  // At most nine digits, so std::stoll can neither overflow nor throw; "-5" and "12.5" get the
  // list of rates without a nearest one.
  const bool number = !given.empty() && given.size() <= 9 &&
                      given.find_first_not_of("0123456789") == std::string::npos;
  const std::string nearest = number ? " (the nearest valid rate is " +
                                           std::to_string(nearest_kbps(std::stoll(given))) + ")"
                                     : "";
  return "invalid bit rate '" + given + "'" + nearest +
         "; valid rates in kbit/s: " + valid_rates_text();
}

std::string invalid_encoder_text(const std::string& given) {
  return "invalid encoder '" + given + "'; choose " + choice_text(names_of(ENCODER_CHOICES));
}

std::string invalid_stereo_text(const std::string& given) {
  return "invalid stereo mode '" + given + "'; choose " + choice_text(names_of(STEREO_CHOICES));
}

std::string invalid_coded_stereo_text(const std::string& given) {
  return "invalid stereo mode '" + given + "'; choose " + choice_text(names_of(STEREO_CHOICES, 1));
}

std::string invalid_tag_text(const std::string& given) {
  return "invalid tag '" + given + "'; give NAME=VALUE";
}

std::string tag_not_utf8_text(const std::string& name) {
  return "the text of tag '" + name + "' is not UTF-8";
}

}  // namespace quartet
