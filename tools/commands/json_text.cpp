/*
 * Builds JSON fragments by appending to strings: valid UTF-8 is copied through, the characters
 * JSON forbids are escaped, and the integer overload of json_field hands its digits to the text
 * one.
 */
#include "json_text.h"

#include <cstdio>

#include "tags.h"

namespace quartet {

std::string json_string(const std::string& text) {
  std::string out = "\"";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = p[i];
    const size_t n = utf8_sequence_length(p + i, text.size() - i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Step a single byte, so a valid sequence right after the bad one is still copied.
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.append(text, i, n);
    }
    i += n;
  }
  return out + "\"";
}

void json_field(std::string& object, const char* name, const std::string& value_text) {
  if (object.size() > 1) object += ", ";
  // value_text goes in unquoted, so a string value must pass through json_string first.
  object += json_string(name) + ": " + value_text;
}

void json_field(std::string& object, const char* name, uint64_t value) {
  json_field(object, name, std::to_string(value));
}

}  // namespace quartet
