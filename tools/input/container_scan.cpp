#include "container_scan.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "little_endian.h"
#include "read_at.h"
#include "trailing_chunks.h"

namespace quartet {

namespace {

// The bytes of a chunk's body that the declared length is read from.
constexpr size_t LENGTH_FIELDS_BYTES = 16;

// The id of the chunk holding the samples; null for other inputs.
const char* audio_chunk_id(const Preamble& preamble) {
  if (preamble.kind == Container::WAVE) return "data";
  if (preamble.kind == Container::AIFF) return "SSND";
  return nullptr;
}

bool is_id(const Chunk& chunk, const char* id) { return std::memcmp(chunk.id, id, 4) == 0; }

// The declared length, gathered from the chunks as a walk meets them.
struct LengthWalk {
  Preamble preamble;
  uint64_t data64 = 0;  // RF64's data size, from its ds64 chunk
  uint32_t block_align = 0;
  bool done = false;
  DeclaredLength out;
};

// Takes `chunk`, of whose body `available` bytes are at `body`; the body's
// offset is `body_at` from the start of the container.
void note_length(LengthWalk& walk, const Chunk& chunk, const uint8_t* body, size_t available,
                 uint64_t body_at) {
  if (walk.done) return;
  const Preamble& p = walk.preamble;
  const uint64_t size = chunk.body_size;
  if (p.kind == Container::AIFF) {
    if (is_id(chunk, "COMM") && size >= 6 && available >= 6) {
      walk.out.found = true;
      walk.out.frames = get_be32(body + 2);
      walk.done = true;
    }
    return;
  }
  if (is_id(chunk, "ds64") && p.sized64 && size >= 16 && available >= 16) {
    walk.data64 = get_u64(body + 8);
  } else if (is_id(chunk, "fmt ") && size >= 14 && available >= 14) {
    walk.block_align = p.big_endian ? get_be16(body + 12) : get_u16(body + 12);
  } else if (is_id(chunk, "data")) {
    walk.done = true;
    if (walk.block_align == 0) return;
    const uint64_t bytes = p.sized64 && size == PLACEHOLDER_FULL ? walk.data64 : size;
    walk.out.found = true;
    walk.out.data_offset = body_at;
    walk.out.placeholder = !p.sized64 && is_placeholder_size(bytes, walk.block_align);
    walk.out.frames = walk.out.placeholder ? 0 : bytes / walk.block_align;
  }
}

bool is_list(const Chunk& chunk) { return is_id(chunk, "LIST"); }

// The items of a LIST (after its four-byte type), of which `available` bytes
// were read: libsndfile steps through them by their sizes and loops forever
// on one that claims more than the LIST holds.
bool list_items_fit(const uint8_t* body, size_t available, uint64_t list_size, bool big_endian) {
  if (available < 4) return true;
  ChunkList items{body, available, 4, big_endian};
  Chunk item;
  while (next_chunk(items, item))
    if (item.body_at + item.body_size > list_size) return false;
  return true;
}

// A LIST of a file, read whole within the bound.
bool file_list_fits(int fd, const Chunk& list, uint64_t at, bool big_endian) {
  if (list.body_size > MAX_LEADING_CHUNK_BYTES) return false;
  std::vector<uint8_t> body(size_t(list.body_size));
  return read_at(fd, off_t(at), body.data(), body.size()) &&
         list_items_fit(body.data(), body.size(), list.body_size, big_endian);
}

// The verdict on a stream's chunks before its audio, from one of them.
bool hostile_in_stream(const uint8_t* head, size_t size, const Chunk& chunk, bool big_endian) {
  if (chunk.body_size > MAX_LEADING_CHUNK_BYTES) return true;
  const size_t available =
      size - chunk.body_at < chunk.body_size ? size - chunk.body_at : size_t(chunk.body_size);
  return is_list(chunk) &&
         !list_items_fit(head + chunk.body_at, available, chunk.body_size, big_endian);
}

}  // namespace

bool is_placeholder_size(uint64_t bytes, uint32_t block_align) {
  if (block_align == 0) return false;
  for (uint64_t placeholder : {PLACEHOLDER_FULL, PLACEHOLDER_SOX, PLACEHOLDER_GSTREAMER})
    if (bytes == placeholder || bytes == placeholder / block_align * block_align) return true;
  return false;
}

ContainerScan scan_stream_head(const uint8_t* head, size_t size) {
  ContainerScan scan;
  scan.audio_at = size;
  LengthWalk walk{preamble_of(head, size)};
  const char* audio = audio_chunk_id(walk.preamble);
  if (!audio) return scan;
  bool judged = false;  // the chunks before the audio
  ChunkList list = chunks_of(head, size, walk.preamble.big_endian);
  Chunk chunk;
  while ((!judged || !walk.done) && next_chunk(list, chunk)) {
    const size_t in_head = size - chunk.body_at;
    note_length(walk, chunk, head + chunk.body_at, in_head, chunk.body_at);
    if (judged) continue;
    if (is_id(chunk, audio)) {
      scan.audio_at = chunk.body_at - 8;
      judged = true;
    } else if (hostile_in_stream(head, size, chunk, walk.preamble.big_endian)) {
      scan.leading = LeadingChunks::HOSTILE;
      judged = true;
    }
  }
  if (!judged) scan.leading = LeadingChunks::UNSEEN;
  scan.declared = walk.out;
  return scan;
}

ContainerScan scan_file(int fd, uint64_t file_size) {
  ContainerScan scan;
  scan.audio_at = file_size;
  uint8_t preamble[12];
  if (!read_at(fd, 0, preamble, sizeof preamble)) return scan;
  LengthWalk walk{preamble_of(preamble, sizeof preamble)};
  const bool big_endian = walk.preamble.big_endian;
  const char* audio = audio_chunk_id(walk.preamble);
  bool before_audio = true;
  const auto finish = [&](LeadingChunks leading) {
    scan.leading = leading;
    scan.declared = walk.out;
    return scan;
  };
  for (uint64_t at = 12; audio && file_size - at >= 8;) {
    uint8_t header[8];
    if (!read_at(fd, off_t(at), header, sizeof header)) break;
    ChunkList one{header, sizeof header, 0, big_endian};
    Chunk chunk;
    next_chunk(one, chunk);
    const uint64_t body_at = at + 8, end = body_at + chunk.body_size;
    if (!walk.done) {
      uint8_t fields[LENGTH_FIELDS_BYTES];
      const size_t wanted = size_t(std::min<uint64_t>(
          {chunk.body_size, sizeof fields, file_size - std::min(file_size, body_at)}));
      if (read_at(fd, off_t(body_at), fields, wanted))
        note_length(walk, chunk, fields, wanted, body_at);
    }
    if (is_id(chunk, audio)) {
      // Cut short, or a streaming writer's size: the samples run to the end.
      if (end > file_size) break;
      if (before_audio) scan.audio_at = at;
      before_audio = false;
    } else if (is_list(chunk) && !before_audio && end > file_size) {
      scan.cut_list_at = at;  // tags cut off: nothing after them
      break;
    } else if (is_list(chunk)) {
      if (end > file_size || !file_list_fits(fd, chunk, body_at, big_endian))
        return finish(LeadingChunks::HOSTILE);
    } else if (end > file_size) {
      // After the audio, bytes appended to a file (an old-style tag) are no chunk.
      if (before_audio) return finish(LeadingChunks::HOSTILE);
      break;
    } else if (before_audio && chunk.body_size > MAX_LEADING_CHUNK_BYTES) {
      return finish(LeadingChunks::HOSTILE);
    }
    at = end + (chunk.body_size & 1);
    if (at > file_size) break;
  }
  return finish(LeadingChunks::SOUND);
}

int64_t file_sample_bytes(int fd, const ContainerScan& scan, uint32_t align) {
  const uint64_t data_offset = scan.declared.data_offset;
  struct stat file;
  if (fstat(fd, &file) != 0 || uint64_t(file.st_size) < data_offset) return -1;
  const uint64_t length = uint64_t(file.st_size) - data_offset;
  const size_t window = size_t(std::min<uint64_t>(length, TRAILER_WINDOW));
  std::vector<uint8_t> end(window);
  if (!read_at(fd, off_t(data_offset + length - window), end.data(), window)) return -1;
  const uint64_t before = length - window;
  return int64_t(before + trailing_chunks_start(end.data(), window, before, align));
}

}  // namespace quartet
