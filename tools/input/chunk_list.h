// The chunks of a RIFF or IFF container, walked in the bytes read of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quartet {

enum class Container { NONE, WAVE, AIFF };

// What the twelve-byte preamble says: a WAV (RIFF, RIFX, RF64 or BW64), an
// AIFF (AIFF or AIFC), or neither.
struct Preamble {
  Container kind = Container::NONE;
  bool big_endian = false;  // RIFX and AIFF
  bool sized64 = false;     // RF64 and BW64: sizes in a ds64 chunk
};

Preamble preamble_of(const uint8_t* head, size_t size);

struct ChunkList {
  const uint8_t* head;
  size_t size;
  size_t pos;
  bool big_endian;
};

struct Chunk {
  const uint8_t* id;
  uint64_t body_size;  // as the chunk claims it
  size_t body_at;      // offset of its body from the start of the container
};

// The chunks of a WAV, RF64 or AIFF after its twelve-byte preamble.
ChunkList chunks_of(const uint8_t* head, size_t size, bool big_endian);

// The next chunk; false at the end of what was read.
bool next_chunk(ChunkList& list, Chunk& chunk);

uint32_t get_be16(const uint8_t* p);
uint32_t get_be32(const uint8_t* p);

}  // namespace quartet
