/*
 * Words the tool's messages. The report functions write a line to standard error at once, while
 * the others return text for a caller to build into a message or other output.
 */
#include "messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "quartet.h"

namespace quartet {

std::string input_name(const std::string &path) { return path == "-" ? "standard input" : path; }

std::string output_name(const std::string &path) { return path == "-" ? "standard output" : path; }

std::string strict_output_left(const std::string &output) {
  return output == "-" ? "; what went to standard output stays there" : "; no output written";
}

void report_error(const std::string &name, const std::string &cause) {
  std::fprintf(stderr, "quartet: %s: %s\n", name.c_str(), cause.c_str());
}

void report_warning(const std::string &name, const std::string &cause) {
  std::fprintf(stderr, "quartet: %s: warning: %s\n", name.c_str(), cause.c_str());
}

void report_note(const std::string &name, const std::string &text) {
  std::fprintf(stderr, "quartet: %s: note: %s\n", name.c_str(), text.c_str());
}

void report_usage_error(const std::string &message) {
  std::fprintf(stderr, "quartet: %s\n", message.c_str());
}

std::string write_failed_cause() {
  // Reads errno, so it must be called before another library call can change it.
  return std::string("write failed: ") + std::strerror(errno ? errno : EIO);
}

std::string result_code_text(int32_t code) {
  char text[80];
  // The cast shows a negative code as its 32-bit pattern: -1 becomes 0xFFFFFFFF.
  std::snprintf(text, sizeof text, "%s, 0x%08X", quartet_strerror(code), unsigned(code));
  return text;
}

std::string plural(uint64_t count, const std::string &noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string format_duration(double seconds) {
  if (seconds < 0) seconds = 0;
  // Rounded to milliseconds once, before the split, so that a carry reaches the minutes: 59.9996
  // seconds becomes 60000 ms and prints as 1:00.000, not 0:60.000.
  const long long millis = (long long)(seconds * 1000.0 + 0.5);
  const long long hours = millis / 3600000;
  const long long minutes = millis / 60000 % 60;
  const double rest = double(millis % 60000) / 1000.0;
  char text[48];
  if (hours > 0)
    std::snprintf(text, sizeof text, "%lld:%02lld:%06.3f", hours, minutes, rest);
  else
    std::snprintf(text, sizeof text, "%lld:%06.3f", minutes, rest);
  return text;
}

}  // namespace quartet
