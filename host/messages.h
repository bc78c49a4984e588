// The texts every front end shows its user alike: the library's refusals and
// result codes, and the words for damage, counts and durations.
#pragma once

#include <cstdint>
#include <string>

namespace quartet {

// An input that stops before the length it declares.
inline constexpr char ENDS_EARLY[] = "the stream ends early";

// "write failed: No space left on device", from errno (EIO when it is 0).
std::string write_failed_cause();

// "0x80040245": a result code of the library
std::string result_code_text(int32_t code);

// "the encoder refused to start (invalid argument, 0x80070057)"
std::string encoder_refused_text(int32_t code);
std::string decoder_refused_text(int32_t code);

// "1 sample", "2 samples"
std::string plural(uint64_t count, const std::string& noun);

// "1:02.345"
std::string format_duration(double seconds);

}  // namespace quartet
