#include "trailing_chunks.h"

#include "chunk_list.h"

namespace quartet {

namespace {

// Letters, digits, spaces and underscores, as the names of chunks are: loud
// samples seldom look like that.
bool is_chunk_id(const uint8_t* id) {
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = id[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9') && c != ' ' && c != '_') return false;
  }
  return true;
}

// Whether chunks from `at` on end exactly at `size`, each padded to an even length.
bool chunks_fill(const uint8_t* bytes, size_t size, size_t at) {
  ChunkList list{bytes, size, at, false};
  Chunk chunk;
  while (list.pos < size) {
    if (!next_chunk(list, chunk) || !is_chunk_id(chunk.id)) return false;
    if (chunk.body_at + chunk.body_size + (chunk.body_size & 1) > size) return false;
  }
  return true;
}

}  // namespace

size_t trailing_chunks_start(const uint8_t* bytes, size_t size, uint64_t phase, uint32_t align) {
  if (align == 0) return size;
  size_t at = size_t((align - phase % align) % align);
  for (; at + 8 <= size; at += align)
    if (chunks_fill(bytes, size, at)) return at;
  return size;
}

}  // namespace quartet
