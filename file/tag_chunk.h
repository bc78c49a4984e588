// The body of the coded file's `tags` chunk: a count, then each tag as a
// length and "name=value" in UTF-8. Layout in docs/format.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tags.h"

namespace quartet {

inline constexpr uint32_t TAG_CHUNK_MAX_BYTES = 1u << 20;

// The chunk body; tags that would pass TAG_CHUNK_MAX_BYTES are left out and
// counted in `dropped`. Empty when there is nothing to write.
std::string encode_tag_chunk(const TagList& tags, size_t& dropped);

// Reads a chunk body. False when it is malformed; the tags before the fault are kept.
bool decode_tag_chunk(const uint8_t* body, size_t size, TagList& tags);

}  // namespace quartet
