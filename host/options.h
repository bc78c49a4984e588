// The choices a host of the codec offers, by the names and with the defaults
// every front end gives them, and the refusals of values the codec does not
// have, worded alike everywhere.
#pragma once

#include <cstdint>
#include <string>

#include "quartet.h"

namespace quartet {

inline constexpr int32_t DEFAULT_KBPS = 132;

struct NamedChoice {
  const char* name;
  int32_t value;
  const char* description;
};

// The stereo modes an encoder is asked for; the default first. "auto" (0)
// takes the strategy's choice for the rate and channel count; a stream is
// coded, and so described, as joint or separate.
inline constexpr NamedChoice STEREO_CHOICES[] = {
    {"auto", 0, "The rate's default for the strategy"},
    {"joint", MODE_JOINT, "A jointly coded pair"},
    {"separate", MODE_SEPARATE, "Separately coded channels"},
};
inline constexpr const char* DEFAULT_STEREO = STEREO_CHOICES[0].name;

// The encoder strategies by name; the default first. Their values are the
// core's, given by encoder_by_name.
struct EncoderChoice {
  const char* name;
  const char* description;
};
inline constexpr EncoderChoice ENCODER_CHOICES[] = {
    {"perceptual", "Decisions from a model of hearing"},
    {"reference", "The library's exported encoder"},
};
inline constexpr const char* DEFAULT_ENCODER = ENCODER_CHOICES[0].name;

// The strategy of an encoder's name, or -1.
int32_t encoder_by_name(const std::string& name);
int32_t default_encoder();
// The name of an encoder strategy; "unknown" for another value.
const char* encoder_name(int32_t strategy);

// 0 (auto), MODE_JOINT or MODE_SEPARATE for a stereo choice's name; -1 for another.
int32_t stereo_choice_by_name(const std::string& name);
// MODE_JOINT or MODE_SEPARATE for "joint" or "separate" (a coded stream's mode), else 0.
int32_t coded_stereo_mode(const std::string& name);
// "joint" or "separate" for a coded stream's mode, else "unknown".
const char* stereo_mode_name(int32_t mode);

// What an encoder is asked for, checked.
struct EncodeOptions {
  int32_t kbps = DEFAULT_KBPS;
  int32_t frame_bytes = 0;
  int32_t stereo_mode = 0;  // 0: the strategy's choice for the rate
  int32_t strategy = 0;
};

// The frame size of a rate in kbit/s; false with the cause in `why` for a rate
// the codec does not have.
bool parse_bitrate(int64_t kbps, int32_t& frame_bytes, std::string& why);

// False with the cause in `why` for a rate, stereo choice or encoder name the
// codec does not have.
bool parse_encode_options(int64_t kbps, const std::string& stereo, const std::string& encoder,
                          EncodeOptions& options, std::string& why);

// Names the nearest valid rate when `given` is a number.
std::string invalid_bitrate_text(const std::string& given);
std::string invalid_encoder_text(const std::string& given);
std::string invalid_stereo_text(const std::string& given);
// A decoder is told the mode a stream was coded with: joint or separate.
std::string invalid_coded_stereo_text(const std::string& given);
std::string invalid_tag_text(const std::string& given);
std::string tag_not_utf8_text(const std::string& name);

}  // namespace quartet
