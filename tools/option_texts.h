// The refusals of option values, worded alike by every front end.
#pragma once

#include <string>

namespace quartet {

// Names the nearest valid rate when `given` is a number.
std::string invalid_bitrate_text(const std::string &given);
std::string invalid_encoder_text(const std::string &given);
std::string invalid_stereo_text(const std::string &given);
std::string invalid_tag_text(const std::string &given);
std::string tag_not_utf8_text(const std::string &name);

}  // namespace quartet
