/*
 * Builds JSON by appending to strings: an object begins as "{", json_field adds its members, and
 * the caller appends the closing brace. Names and string values pass through json_string, which
 * checks and copies one UTF-8 sequence at a time.
 */
#include "json_text.h"

#include <cstdio>

namespace quartet {

namespace {

// Length of the valid UTF-8 sequence at `p`, or 0.
size_t utf8_length(const unsigned char *p, size_t left) {
  const unsigned char c = p[0];
  // The top bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
  // continuation byte such as 0x80 matches nothing and gives 0.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || n > left || (n == 2 && c < 0xC2)) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  if (n == 3 && ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)))
    return 0;  // overlong, surrogate
  if (n == 4 && ((c == 0xF0 && p[1] < 0x90) || c > 0xF4 || (c == 0xF4 && p[1] >= 0x90))) return 0;
  return n;
}

}  // namespace

std::string json_string(const std::string &text) {
  std::string out = "\"";
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = p[i];
    const size_t n = utf8_length(p + i, text.size() - i);
    // Only one byte is skipped, so a truncated E2 82 yields two replacement characters.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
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

void json_field(std::string &object, const char *name, const std::string &value_text) {
  if (object.size() > 1) object += ", ";
  object += json_string(name) + ": " + value_text;
}

void json_field(std::string &object, const char *name, uint64_t value) {
  json_field(object, name, std::to_string(value));
}

}  // namespace quartet
