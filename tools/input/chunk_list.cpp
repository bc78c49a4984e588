/*
 * Recognises a container by its first twelve bytes, then steps through its chunks by their claimed
 * sizes, read in the byte order that the preamble implies.
 */
#include "chunk_list.h"

#include <cstring>

#include "little_endian.h"

namespace quartet {

uint32_t get_be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t get_be32(const uint8_t* p) { return get_be16(p) << 16 | get_be16(p + 2); }

Preamble preamble_of(const uint8_t* head, size_t size) {
  if (size < 12) return {};
  const auto is = [head](size_t at, const char* id) { return std::memcmp(head + at, id, 4) == 0; };
  if (is(8, "WAVE")) {
    if (is(0, "RIFF")) return {Container::WAVE, false, false};
    if (is(0, "RIFX")) return {Container::WAVE, true, false};
    if (is(0, "RF64") || is(0, "BW64")) return {Container::WAVE, false, true};
  }
  if (is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC"))) return {Container::AIFF, true, false};
  return {};
}

ChunkList chunks_of(const uint8_t* head, size_t size, bool big_endian) {
  return ChunkList{head, size, 12, big_endian};
}

bool next_chunk(ChunkList& c, Chunk& chunk) {
  if (c.pos > c.size || c.size - c.pos < 8) return false;
  // Points into the caller's buffer, which must outlive the chunk.
  chunk.id = c.head + c.pos;
  chunk.body_size = c.big_endian ? get_be32(c.head + c.pos + 4) : get_u32(c.head + c.pos + 4);
  chunk.body_at = c.pos + 8;
  // Bodies of odd size are padded to an even one.
  const uint64_t next = uint64_t(chunk.body_at) + chunk.body_size + (chunk.body_size & 1);
  // A chunk whose body runs past the bytes read is still returned, so callers must bound it
  // themselves; the clamp makes the following call return false. A 5-byte body at 20 puts the next
  // chunk at 26.
  c.pos = next < c.size ? size_t(next) : c.size;
  return true;
}

}  // namespace quartet
