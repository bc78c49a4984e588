#include "leading_chunks.h"

#include <cstring>
#include <vector>

#include "chunk_list.h"
#include "read_at.h"

namespace quartet {

namespace {

// The id of the chunk holding the samples; null for other inputs.
const char *audio_chunk_id(const uint8_t *head, size_t size, bool &big_endian) {
  const Preamble preamble = preamble_of(head, size);
  big_endian = preamble.big_endian;
  if (preamble.kind == Container::WAVE) return "data";
  if (preamble.kind == Container::AIFF) return "SSND";
  return nullptr;
}

bool is_list(const Chunk &chunk) { return std::memcmp(chunk.id, "LIST", 4) == 0; }

// The items of a LIST (after its four-byte type), of which `available` bytes
// were read: libsndfile steps through them by their sizes and loops forever
// on one that claims more than the LIST holds.
bool list_items_fit(const uint8_t *body, size_t available, uint64_t list_size, bool big_endian) {
  if (available < 4) return true;
  ChunkList items{body, available, 4, big_endian};
  Chunk item;
  while (next_chunk(items, item))
    if (item.body_at + item.body_size > list_size) return false;
  return true;
}

// A LIST of a file, read whole within the bound.
bool file_list_fits(int fd, const Chunk &list, uint64_t at, bool big_endian) {
  if (list.body_size > MAX_LEADING_CHUNK_BYTES) return false;
  std::vector<uint8_t> body(size_t(list.body_size));
  return read_at(fd, off_t(at), body.data(), body.size()) &&
         list_items_fit(body.data(), body.size(), list.body_size, big_endian);
}

}  // namespace

LeadingChunks check_leading_chunks(const uint8_t *head, size_t size, uint64_t input_size,
                                   size_t *audio_at) {
  bool big_endian = false;
  const char *audio = audio_chunk_id(head, size, big_endian);
  if (!audio) return LeadingChunks::SOUND;
  ChunkList list = chunks_of(head, size, big_endian);
  Chunk chunk;
  while (next_chunk(list, chunk)) {
    if (std::memcmp(chunk.id, audio, 4) == 0) {
      if (audio_at) *audio_at = chunk.body_at - 8;
      return LeadingChunks::SOUND;
    }
    const uint64_t end = uint64_t(chunk.body_at) + chunk.body_size;
    if (chunk.body_size > MAX_LEADING_CHUNK_BYTES ||
        (input_size != INPUT_SIZE_UNKNOWN && end > input_size))
      return LeadingChunks::HOSTILE;
    const size_t available =
        size - chunk.body_at < chunk.body_size ? size - chunk.body_at : size_t(chunk.body_size);
    if (is_list(chunk) &&
        !list_items_fit(head + chunk.body_at, available, chunk.body_size, big_endian))
      return LeadingChunks::HOSTILE;
  }
  // An input that ends before its audio has no chunk left to misread.
  return input_size != INPUT_SIZE_UNKNOWN && size >= input_size ? LeadingChunks::SOUND
                                                                : LeadingChunks::UNSEEN;
}

bool hostile_file_chunks(int fd, uint64_t file_size, uint64_t &cut_list_at) {
  cut_list_at = file_size;
  uint8_t preamble[12];
  bool big_endian = false;
  const char *audio = read_at(fd, 0, preamble, sizeof preamble)
                          ? audio_chunk_id(preamble, sizeof preamble, big_endian)
                          : nullptr;
  bool before_audio = true;
  for (uint64_t at = 12; audio && file_size - at >= 8;) {
    uint8_t header[8];
    if (!read_at(fd, off_t(at), header, sizeof header)) return false;
    ChunkList one{header, sizeof header, 0, big_endian};
    Chunk chunk;
    next_chunk(one, chunk);
    const uint64_t body_at = at + 8, end = body_at + chunk.body_size;
    if (std::memcmp(chunk.id, audio, 4) == 0) {
      // Cut short, or a streaming writer's size: the samples run to the end.
      if (end > file_size) return false;
      before_audio = false;
    } else if (is_list(chunk) && !before_audio && end > file_size) {
      cut_list_at = at;  // tags cut off: nothing after them
      return false;
    } else if (is_list(chunk)) {
      if (end > file_size || !file_list_fits(fd, chunk, body_at, big_endian)) return true;
    } else if (end > file_size) {
      // After the audio, bytes appended to a file (an old-style tag) are no chunk.
      return before_audio;
    } else if (before_audio && chunk.body_size > MAX_LEADING_CHUNK_BYTES) {
      return true;
    }
    at = end + (chunk.body_size & 1);
    if (at > file_size) return false;
  }
  return false;
}

}  // namespace quartet
