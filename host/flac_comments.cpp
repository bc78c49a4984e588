#include "flac_comments.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "little_endian.h"
#include "read_at.h"

namespace quartet {

namespace {

constexpr uint8_t STREAMINFO = 0;
constexpr uint8_t PADDING = 1;
constexpr uint8_t VORBIS_COMMENT = 4;
constexpr uint8_t LAST_BLOCK = 0x80;
constexpr uint32_t MAX_BLOCK_BYTES = (1u << 24) - 1;  // its 24-bit length
// A comment block is read up to this size: more than any tags a file keeps.
constexpr uint32_t MAX_COMMENT_BLOCK = 1u << 20;
// Metadata blocks walked at most, so that a damaged file cannot keep us.
constexpr int MAX_BLOCKS = 1024;
// The frames move through a buffer of this size.
constexpr size_t MOVE_BYTES = 1 << 16;

struct Block {
  uint8_t type;
  bool last;
  uint32_t length;
  off_t at;  // of its four-byte header
};

bool read_block_header(int fd, off_t at, Block& block) {
  uint8_t header[4];
  if (!read_at(fd, at, header, sizeof header)) return false;
  block = Block{uint8_t(header[0] & 0x7F), (header[0] & LAST_BLOCK) != 0,
                uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 | header[3], at};
  return true;
}

// The metadata blocks of a native FLAC file, in order; false when it is none.
bool read_blocks(int fd, std::vector<Block>& blocks) {
  uint8_t magic[4];
  if (!read_at(fd, 0, magic, 4) || std::memcmp(magic, "fLaC", 4) != 0) return false;
  off_t at = 4;
  for (int i = 0; i < MAX_BLOCKS; ++i) {
    Block block;
    if (!read_block_header(fd, at, block)) return false;
    blocks.push_back(block);
    if (block.last) return true;
    at += 4 + off_t(block.length);
  }
  return false;
}

void parse_vorbis_comments(const std::vector<uint8_t>& block, TagList& tags) {
  size_t at = 0;
  auto take_u32 = [&](uint32_t& value) {
    if (block.size() - at < 4) return false;
    value = get_u32(block.data() + at);
    at += 4;
    return true;
  };
  uint32_t vendor = 0, count = 0;
  if (!take_u32(vendor) || vendor > block.size() - at) return;
  at += vendor;
  if (!take_u32(count)) return;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    if (!take_u32(length) || length > block.size() - at) return;
    Tag tag;
    if (parse_tag(std::string(reinterpret_cast<const char*>(block.data() + at), length), tag))
      set_tag(tags, tag.name, tag.value);
    at += length;
  }
}

void put_block_header(std::string& out, uint8_t type, bool last, size_t length) {
  out += char(type | (last ? LAST_BLOCK : 0));
  out += char(length >> 16);
  out += char(length >> 8);
  out += char(length);
}

void put_u32_text(std::string& out, uint32_t value) {
  uint8_t bytes[4];
  put_u32(bytes, value);
  out.append(reinterpret_cast<const char*>(bytes), 4);
}

// The vendor string of the file's comment block; empty when it has none.
std::string vendor_of(int fd, const std::vector<Block>& blocks) {
  for (const Block& block : blocks) {
    uint8_t length[4];
    if (block.type != VORBIS_COMMENT || block.length < 4 || !read_at(fd, block.at + 4, length, 4))
      continue;
    const uint32_t size = get_u32(length);
    std::string vendor(size <= block.length - 4 ? size : 0, '\0');
    if (read_at(fd, block.at + 8, vendor.data(), vendor.size())) return vendor;
  }
  return {};
}

std::string comment_body(const std::string& vendor, const TagList& tags) {
  std::string body;
  put_u32_text(body, uint32_t(vendor.size()));
  body += vendor;
  put_u32_text(body, uint32_t(tags.size()));
  for (const Tag& tag : tags) {
    put_u32_text(body, uint32_t(tag.name.size() + 1 + tag.value.size()));
    body += tag.name + "=" + tag.value;
  }
  return body;
}

bool write_at(int fd, off_t at, const void* from, size_t n) {
  const auto* p = static_cast<const uint8_t*>(from);
  while (n > 0) {
    const ssize_t put = pwrite(fd, p, n, at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    at += put;
    n -= size_t(put);
  }
  return true;
}

// Moves the `count` bytes at `from` to `to`, overlapping or not.
bool move_bytes(int fd, off_t from, off_t to, uint64_t count) {
  std::vector<uint8_t> buffer(MOVE_BYTES);
  const bool backwards = to > from;  // from the end, so that nothing is overwritten unread
  for (uint64_t done = 0; done < count;) {
    const size_t step = size_t(count - done < MOVE_BYTES ? count - done : MOVE_BYTES);
    const off_t offset = backwards ? off_t(count - done - step) : off_t(done);
    if (!read_at(fd, from + offset, buffer.data(), step) ||
        !write_at(fd, to + offset, buffer.data(), step))
      return false;
    done += step;
  }
  return true;
}

}  // namespace

void read_flac_comments(int fd, TagList& tags) {
  std::vector<Block> blocks;
  read_blocks(fd, blocks);  // a damaged file gives the blocks before the damage
  for (const Block& block : blocks) {
    if (block.type != VORBIS_COMMENT) continue;
    if (block.length > MAX_COMMENT_BLOCK) return;
    std::vector<uint8_t> body(block.length);
    if (read_at(fd, block.at + 4, body.data(), body.size())) parse_vorbis_comments(body, tags);
    return;
  }
}

bool write_flac_comments(int fd, const TagList& tags) {
  std::vector<Block> blocks;
  struct stat file;
  errno = 0;
  if (!read_blocks(fd, blocks) || blocks[0].type != STREAMINFO || fstat(fd, &file) != 0) {
    if (errno == 0) errno = EINVAL;
    return false;
  }
  const std::string body = comment_body(vendor_of(fd, blocks), tags);
  if (body.size() > MAX_BLOCK_BYTES) {
    errno = EFBIG;
    return false;
  }
  // The blocks libsndfile wrote, less its comments and any padding; ours
  // follows the stream information, as libFLAC places it.
  std::string metadata;
  std::vector<const Block*> kept;
  for (const Block& block : blocks)
    if (block.type != VORBIS_COMMENT && block.type != PADDING) kept.push_back(&block);
  for (size_t i = 0; i < kept.size(); ++i) {
    std::string bytes(4 + kept[i]->length, '\0');
    if (!read_at(fd, kept[i]->at, bytes.data(), bytes.size())) return false;
    const bool last = i + 1 == kept.size() && i > 0;
    bytes[0] = char(kept[i]->type | (last ? LAST_BLOCK : 0));
    metadata += bytes;
    if (i == 0) {
      put_block_header(metadata, VORBIS_COMMENT, kept.size() == 1, body.size());
      metadata += body;
    }
  }
  const off_t frames_at = blocks.back().at + 4 + off_t(blocks.back().length);
  const off_t new_frames_at = 4 + off_t(metadata.size());
  const uint64_t frames_bytes = uint64_t(file.st_size) - uint64_t(frames_at);
  if (uint64_t(file.st_size) < uint64_t(frames_at) ||
      !move_bytes(fd, frames_at, new_frames_at, frames_bytes) ||
      !write_at(fd, 4, metadata.data(), metadata.size()))
    return false;
  return new_frames_at >= frames_at || ftruncate(fd, new_frames_at + off_t(frames_bytes)) == 0;
}

}  // namespace quartet
