// Tags: name=value pairs that travel with the audio (title, artist, ...).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quartet {

struct Tag {
  std::string name;  // lower case: "title", "artist", "tracknumber", ...
  std::string value;
};

using TagList = std::vector<Tag>;

// "NAME=VALUE" with a non-empty name of printable ASCII without '='; the name is
// lower-cased. False for anything else.
bool parse_tag(const std::string& text, Tag& tag);

// Sets `name` to `value`, replacing an earlier value of the same name.
void set_tag(TagList& tags, const std::string& name, const std::string& value);

// The value of `name`, or null.
const std::string* find_tag(const TagList& tags, const std::string& name);

// Tag text is UTF-8. The length of the well-formed sequence at `p` (of `left`
// bytes), or 0: no overlong forms, surrogates or code points past U+10FFFF.
size_t utf8_sequence_length(const unsigned char* p, size_t left);
bool is_utf8(const std::string& text);

// Text from a file that does not say its encoding: kept when it is UTF-8, else
// read as Latin-1, what such bytes mean in WAV and AIFF.
std::string utf8_or_latin1(const std::string& bytes);

}  // namespace quartet
