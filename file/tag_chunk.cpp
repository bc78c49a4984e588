/*
 * Packs a tag list into a count and length-prefixed "name=value" entries, and unpacks it through
 * parse_tag and set_tag, so decoded names are lower case and a repeated name keeps its last value.
 */
#include "tag_chunk.h"

#include "little_endian.h"

namespace quartet {

namespace {

void append_u32(std::string& out, uint32_t value) {
  uint8_t bytes[4];
  put_u32(bytes, value);
  out.append(reinterpret_cast<const char*>(bytes), 4);
}

}  // namespace

std::string encode_tag_chunk(const TagList& tags, size_t& dropped) {
  dropped = 0;
  std::string entries;
  uint32_t count = 0;
  for (const Tag& tag : tags) {
    const std::string text = tag.name + "=" + tag.value;
    // The first 4 is the count, the second this entry's length field. A tag that does not fit is
    // skipped, yet a later, shorter one may still go in.
    if (4 + entries.size() + 4 + text.size() > TAG_CHUNK_MAX_BYTES) {
      ++dropped;
      continue;
    }
    append_u32(entries, uint32_t(text.size()));
    entries += text;
    ++count;
  }
  if (count == 0) return "";
  std::string body;
  append_u32(body, count);
  return body + entries;
}

bool decode_tag_chunk(const uint8_t* body, size_t size, TagList& tags) {
  if (size < 4) return false;
  const uint32_t count = get_u32(body);
  size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    if (size - at < 4) return false;
    const uint32_t length = get_u32(body + at);
    at += 4;
    // Compared with what is left, because `at + length` could wrap where size_t has 32 bits.
    if (length > size - at) return false;
    Tag tag;
    if (!parse_tag(std::string(reinterpret_cast<const char*>(body + at), length), tag))
      return false;
    set_tag(tags, tag.name, tag.value);
    at += length;
  }
  return true;
}

}  // namespace quartet
