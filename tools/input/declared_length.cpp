/*
 * Walks the chunks at the head of a WAV or AIFF to find the length it declares. The preamble picks
 * the walker: the WAVE one needs "fmt " before "data", since the block alignment turns bytes into
 * frames, while the AIFF one takes a frame count straight from COMM. A walk that ends without an
 * answer returns a result whose found is still false.
 */
#include "declared_length.h"

#include <cstring>
#include <initializer_list>

#include "chunk_list.h"
#include "little_endian.h"

namespace quartet {

namespace {

DeclaredLength read_wave(const uint8_t *head, size_t size, bool big_endian, bool sized64) {
  DeclaredLength out;
  ChunkList c = chunks_of(head, size, big_endian);
  uint64_t data64 = 0;
  uint32_t block_align = 0;
  Chunk chunk;
  while (next_chunk(c, chunk)) {
    const uint8_t *id = chunk.id;
    const uint64_t body_size = chunk.body_size;
    const size_t at = chunk.body_at;
    if (std::memcmp(id, "ds64", 4) == 0 && sized64 && body_size >= 16 && size - at >= 16) {
      data64 = get_u64(head + at + 8);
    } else if (std::memcmp(id, "fmt ", 4) == 0 && body_size >= 14 && size - at >= 14) {
      block_align = big_endian ? get_be16(head + at + 12) : get_u16(head + at + 12);
    } else if (std::memcmp(id, "data", 4) == 0) {
      if (block_align == 0) return out;
      // With sized64, a 32-bit size of 0xFFFFFFFF defers to the 64-bit one from ds64; another
      // value stands as it is.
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
  ChunkList c = chunks_of(head, size, true);
  Chunk chunk;
  while (next_chunk(c, chunk)) {
    const uint8_t *id = chunk.id;
    const uint64_t body_size = chunk.body_size;
    const size_t at = chunk.body_at;
    if (std::memcmp(id, "COMM", 4) == 0 && body_size >= 6 && size - at >= 6) {
      out.found = true;
      // COMM opens with a two-byte channel count; the frame count follows it.
      out.frames = get_be32(head + at + 2);
      return out;
    }
  }
  return out;
}

}  // namespace

bool is_placeholder_size(uint64_t bytes, uint32_t block_align) {
  if (block_align == 0) return false;
  // Sizes rounded down to whole frames match too: with a block_align of 6, 2147479552 (0x7FFFF000)
  // also matches as 2147479548.
  for (uint64_t placeholder : {PLACEHOLDER_FULL, PLACEHOLDER_SOX, PLACEHOLDER_GSTREAMER})
    if (bytes == placeholder || bytes == placeholder / block_align * block_align) return true;
  return false;
}

DeclaredLength read_declared_length(const uint8_t *head, size_t size) {
  const Preamble preamble = preamble_of(head, size);
  if (preamble.kind == Container::WAVE)
    return read_wave(head, size, preamble.big_endian, preamble.sized64);
  if (preamble.kind == Container::AIFF) return read_aiff(head, size);
  return {};
}

}  // namespace quartet
