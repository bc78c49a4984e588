// Tags: name=value pairs that travel with the audio (title, artist, ...).
#pragma once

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
bool parse_tag(const std::string &text, Tag &tag);

// Sets `name` to `value`, replacing an earlier value of the same name.
void set_tag(TagList &tags, const std::string &name, const std::string &value);

// The value of `name`, or null.
const std::string *find_tag(const TagList &tags, const std::string &name);

}  // namespace quartet
