/*
 * Splits, stores and looks up tags, and checks or converts their text. parse_tag and set_tag both
 * lower-case names, which lets lookups compare them exactly. The UTF-8 check walks the text one
 * sequence at a time, and utf8_or_latin1 converts only when that walk fails.
 */
#include "tags.h"

#include <algorithm>

namespace quartet {

namespace {

std::string lower(std::string text) {
  // Changes ASCII letters only, whatever the locale; bytes from 0x80 up pass through.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

bool is_name_char(unsigned char c) { return c > 0x20 && c < 0x7F && c != '='; }

}  // namespace

bool parse_tag(const std::string& text, Tag& tag) {
  // The first '=' ends the name, so "a=b=c" gives the value "b=c"; an empty value is accepted.
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  for (size_t i = 0; i < equals; ++i)
    if (!is_name_char(static_cast<unsigned char>(text[i]))) return false;
  tag.name = lower(text.substr(0, equals));
  tag.value = text.substr(equals + 1);
  return true;
}

void set_tag(TagList& tags, const std::string& name, const std::string& value) {
  const std::string key = lower(name);
  for (Tag& tag : tags)
    if (tag.name == key) {
      tag.value = value;
      return;
    }
  tags.push_back(Tag{key, value});
}

// `name` must already be lower case. The pointer goes into `tags` and may dangle once the list
// changes.
const std::string* find_tag(const TagList& tags, const std::string& name) {
  for (const Tag& tag : tags)
    if (tag.name == name) return &tag.value;
  return nullptr;
}

// `left` must be at least 1, as p[0] is read before any check.
size_t utf8_sequence_length(const unsigned char* p, size_t left) {
  const unsigned char c = p[0];
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  // C0 and C1 could only start overlong forms of ASCII characters.
  if (n == 0 || n > left || (n == 2 && c < 0xC2)) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  if (n == 3 && ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)))
    return 0;  // overlong, surrogate
  // F0 needs a second byte from 90 (U+10000) up, and F4 one up to 8F (U+10FFFF).
  if (n == 4 && ((c == 0xF0 && p[1] < 0x90) || c > 0xF4 || (c == 0xF4 && p[1] >= 0x90))) return 0;
  return n;
}

bool is_utf8(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8_sequence_length(p + i, text.size() - i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_or_latin1(const std::string& bytes) {
  if (is_utf8(bytes)) return bytes;
  std::string text;
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c < 0x80) {
      text += byte;
    } else {
      // Two bytes hold any Latin-1 character from 0x80 up: E9 becomes C3 A9.
      text += char(0xC0 | c >> 6);
      text += char(0x80 | (c & 0x3F));
    }
  }
  return text;
}

}  // namespace quartet
