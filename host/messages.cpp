/*
 * Builds user-facing texts from error codes, counts and times, each returned as a new string.
 */
#include "messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "quartet.h"

namespace quartet {

std::string write_failed_cause() {
  // Reads errno as it stands, so call this before anything else can change it.
  return std::string("write failed: ") + std::strerror(errno ? errno : EIO);
}

std::string result_code_text(int32_t code) {
  char text[80];
  std::snprintf(text, sizeof text, "%s, 0x%08X", quartet_strerror(code), unsigned(code));
  return text;
}

std::string encoder_refused_text(int32_t code) {
  return "the encoder refused to start (" + result_code_text(code) + ")";
}

std::string decoder_refused_text(int32_t code) {
  return "the decoder refused to start (" + result_code_text(code) + ")";
}

std::string plural(uint64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string format_duration(double seconds) {
  if (seconds < 0) seconds = 0;
  // Rounding to whole milliseconds comes before the split, so 59.9996 s becomes 60000 ms and
  // prints as 1:00.000, not 0:60.000; 3725.5 s prints as 1:02:05.500.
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
