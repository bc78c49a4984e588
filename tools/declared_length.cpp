/*
 * Finds how many frames a WAV or AIFF header declares, using just the first bytes of the stream.
 * read_declared_length picks the reader and byte order from the container's magic, and the reader
 * walks the chunks with next_chunk until one settles the length. If the bytes run out first, the
 * default DeclaredLength is returned.
 */
#include "declared_length.h"

#include <cstring>
#include <initializer_list>

#include "little_endian.h"

namespace quartet {

namespace {

uint32_t get_be16(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t get_be32(const uint8_t *p) { return get_be16(p) << 16 | get_be16(p + 2); }

// pos stays at or below size, so the unsigned size - pos cannot wrap; the starting 12 is covered
// by the length check in read_declared_length.
struct Chunks {
  const uint8_t *head;
  size_t size;
  size_t pos;
  bool big_endian;
};

// The next chunk's id and body; false at the end of what was read.
bool next_chunk(Chunks &c, const uint8_t *&id, uint64_t &body_size, size_t &body_at) {
  if (c.size - c.pos < 8) return false;
  id = c.head + c.pos;
  body_size = c.big_endian ? get_be32(c.head + c.pos + 4) : get_u32(c.head + c.pos + 4);
  body_at = c.pos + 8;
  // Odd bodies carry a pad byte: 5 bytes at offset 20 put the next chunk at 26. A body reaching
  // past the buffer leaves pos at size, which ends the walk.
  const uint64_t next = uint64_t(body_at) + body_size + (body_size & 1);
  c.pos = next < c.size ? size_t(next) : c.size;
  return true;
}

DeclaredLength read_wave(const uint8_t *head, size_t size, bool big_endian, bool sized64) {
  DeclaredLength out;
  Chunks c{head, size, 12, big_endian};
  uint64_t data64 = 0;
  uint32_t block_align = 0;
  const uint8_t *id;
  uint64_t body_size;
  size_t at;
  while (next_chunk(c, id, body_size, at)) {
    if (std::memcmp(id, "ds64", 4) == 0 && sized64 && body_size >= 16 && size - at >= 16) {
      data64 = get_u64(head + at + 8);
    } else if (std::memcmp(id, "fmt ", 4) == 0 && body_size >= 14 && size - at >= 14) {
      block_align = big_endian ? get_be16(head + at + 12) : get_u16(head + at + 12);
    } else if (std::memcmp(id, "data", 4) == 0) {
      if (block_align == 0) return out;
      // In a 64-bit container the 32-bit field may hold a marker instead of a size; the true one
      // then comes from the ds64 chunk read earlier.
      const uint64_t bytes = sized64 && body_size == PLACEHOLDER_FULL ? data64 : body_size;
      out.found = true;
      out.data_offset = at;
      out.placeholder = !sized64 && is_placeholder_size(bytes, block_align);
      out.frames = out.placeholder ? 0 : bytes / block_align;
      return out;
    }
  }
  return out;
}

DeclaredLength read_aiff(const uint8_t *head, size_t size) {
  DeclaredLength out;
  Chunks c{head, size, 12, true};
  const uint8_t *id;
  uint64_t body_size;
  size_t at;
  while (next_chunk(c, id, body_size, at)) {
    if (std::memcmp(id, "COMM", 4) == 0 && body_size >= 6 && size - at >= 6) {
      out.found = true;
      out.frames = get_be32(head + at + 2);
      return out;
    }
  }
  return out;
}

}  // namespace

bool is_placeholder_size(uint64_t bytes, uint32_t block_align) {
  if (block_align == 0) return false;
  // The size may also have been rounded down to whole blocks: a placeholder of 100 with 6-byte
  // blocks matches as 100 or 96.
  for (uint64_t placeholder : {PLACEHOLDER_FULL, PLACEHOLDER_SOX})
    if (bytes == placeholder || bytes == placeholder / block_align * block_align) return true;
  return false;
}

DeclaredLength read_declared_length(const uint8_t *head, size_t size) {
  if (size < 12) return {};
  const bool wave = std::memcmp(head + 8, "WAVE", 4) == 0;
  if (wave && std::memcmp(head, "RIFF", 4) == 0) return read_wave(head, size, false, false);
  if (wave && std::memcmp(head, "RIFX", 4) == 0) return read_wave(head, size, true, false);
  if (wave && (std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0))
    return read_wave(head, size, false, true);
  if (std::memcmp(head, "FORM", 4) == 0 &&
      (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0))
    return read_aiff(head, size);
  return {};
}

}  // namespace quartet
