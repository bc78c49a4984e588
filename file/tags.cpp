/*
 * Parses and stores tags under lower-case names, so that set_tag matches them whatever the case
 * given.
 */
#include "tags.h"

#include <algorithm>

namespace quartet {

namespace {

std::string lower(std::string text) {
  // Changes only ASCII letters, whatever the locale, so UTF-8 bytes pass unchanged.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

bool is_name_char(unsigned char c) { return c > 0x20 && c < 0x7F && c != '='; }

}  // namespace

bool parse_tag(const std::string &text, Tag &tag) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  for (size_t i = 0; i < equals; ++i)
    if (!is_name_char(static_cast<unsigned char>(text[i]))) return false;
  tag.name = lower(text.substr(0, equals));
  // Only the first '=' separates: "a=b=c" gives the value "b=c".
  tag.value = text.substr(equals + 1);
  return true;
}

void set_tag(TagList &tags, const std::string &name, const std::string &value) {
  const std::string key = lower(name);
  for (Tag &tag : tags)
    if (tag.name == key) {
      tag.value = value;
      return;
    }
  tags.push_back(Tag{key, value});
}

const std::string *find_tag(const TagList &tags, const std::string &name) {
  // Compares exactly, so the name must be given in lower case. The pointer refers into the list
  // and may dangle once it changes.
  for (const Tag &tag : tags)
    if (tag.name == name) return &tag.value;
  return nullptr;
}

}  // namespace quartet
