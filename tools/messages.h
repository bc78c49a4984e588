// One-line messages on standard error, each naming the file concerned.
#pragma once

#include <cstdint>
#include <string>

namespace quartet {

// "-" is shown as "standard input" or "standard output".
std::string input_name(const std::string &path);
std::string output_name(const std::string &path);

// An input that stops before the length it declares.
inline constexpr char ENDS_EARLY[] = "the stream ends early";

// What a failure under --strict leaves of the output, appended to its cause:
// nothing of a file, but standard output keeps what it was already sent.
std::string strict_output_left(const std::string &output);

// "quartet: NAME: cause"
void report_error(const std::string &name, const std::string &cause);
// "quartet: NAME: warning: cause"
void report_warning(const std::string &name, const std::string &cause);
// "quartet: NAME: note: text"
void report_note(const std::string &name, const std::string &text);
// "quartet: message" (no file involved)
void report_usage_error(const std::string &message);

// "write failed: No space left on device", from errno (EIO when it is 0).
std::string write_failed_cause();

// "0x80040245": a result code of the library
std::string result_code_text(int32_t code);

// "1 sample", "2 samples"
std::string plural(uint64_t count, const std::string &noun);

// "1:02.345"
std::string format_duration(double seconds);

}  // namespace quartet
