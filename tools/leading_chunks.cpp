/*
 * Walks the chunks at the start of a RIFF-family or AIFF input and judges the sizes of those ahead
 * of the samples. The leading id and form type choose both the chunk id that ends the walk and the
 * byte order used to read the sizes. Input of another kind counts as sound.
 */
#include "leading_chunks.h"

#include <cstring>

#include "chunk_list.h"

namespace quartet {

namespace {

// The id of the chunk holding the samples; null for other inputs.
const char *audio_chunk_id(const uint8_t *head, size_t size, bool &big_endian) {
  if (size < 12) return nullptr;
  const bool wave = std::memcmp(head + 8, "WAVE", 4) == 0;
  big_endian = std::memcmp(head, "RIFX", 4) == 0 || std::memcmp(head, "FORM", 4) == 0;
  if (wave && (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0 ||
               std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0))
    return "data";
  if (std::memcmp(head, "FORM", 4) == 0 &&
      (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0))
    return "SSND";
  return nullptr;
}

}  // namespace

LeadingChunks check_leading_chunks(const uint8_t *head, size_t size, uint64_t input_size) {
  bool big_endian = false;
  const char *audio = audio_chunk_id(head, size, big_endian);
  if (!audio) return LeadingChunks::SOUND;
  ChunkList list = chunks_of(head, size, big_endian);
  Chunk chunk;
  while (next_chunk(list, chunk)) {
    if (std::memcmp(chunk.id, audio, 4) == 0) return LeadingChunks::SOUND;
    // Widened before adding, so that the sum cannot wrap at 32 bits. With 1000 bytes of input, a
    // body of 2000 at offset 20 ends at 2020 and is refused; with an unknown input size only the
    // fixed limit applies.
    const uint64_t end = uint64_t(chunk.body_at) + chunk.body_size;
    if (chunk.body_size > MAX_LEADING_CHUNK_BYTES || (input_size != INPUT_SIZE_UNKNOWN && end > input_size))
      return LeadingChunks::HOSTILE;
  }
  // An input that ends before its audio has no chunk left to misread.
  return input_size != INPUT_SIZE_UNKNOWN && size >= input_size ? LeadingChunks::SOUND : LeadingChunks::UNSEEN;
}

}  // namespace quartet
