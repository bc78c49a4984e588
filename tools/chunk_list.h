// The chunks of a RIFF or IFF container, walked in the bytes read of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quartet {

struct ChunkList {
  const uint8_t *head;
  size_t size;
  size_t pos;
  bool big_endian;
};

struct Chunk {
  const uint8_t *id;
  uint64_t body_size;  // as the chunk claims it
  size_t body_at;      // offset of its body from the start of the container
};

// The chunks of a WAV, RF64 or AIFF after its twelve-byte preamble.
ChunkList chunks_of(const uint8_t *head, size_t size, bool big_endian);

// The next chunk; false at the end of what was read.
bool next_chunk(ChunkList &list, Chunk &chunk);

uint32_t get_be16(const uint8_t *p);
uint32_t get_be32(const uint8_t *p);

}  // namespace quartet
