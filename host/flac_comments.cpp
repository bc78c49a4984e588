#include "flac_comments.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "little_endian.h"
#include "read_at.h"

namespace quartet {

namespace {

constexpr uint8_t VORBIS_COMMENT = 4;
constexpr uint8_t LAST_BLOCK = 0x80;
// A comment block is read up to this size: more than any tags a file keeps.
constexpr uint32_t MAX_COMMENT_BLOCK = 1u << 20;
// Metadata blocks walked at most, so that a damaged file cannot keep us.
constexpr int MAX_BLOCKS = 1024;

struct Block {
  uint8_t type;
  bool last;
  uint32_t length;
  off_t at;  // of its four-byte header
};

bool read_block_header(int fd, off_t at, Block &block) {
  uint8_t header[4];
  if (!read_at(fd, at, header, sizeof header)) return false;
  block = Block{uint8_t(header[0] & 0x7F), (header[0] & LAST_BLOCK) != 0,
                uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 | header[3], at};
  return true;
}

// The metadata blocks of a native FLAC file, in order; false when it is none.
bool read_blocks(int fd, std::vector<Block> &blocks) {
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

void parse_vorbis_comments(const std::vector<uint8_t> &block, TagList &tags) {
  size_t at = 0;
  auto take_u32 = [&](uint32_t &value) {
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
    if (parse_tag(std::string(reinterpret_cast<const char *>(block.data() + at), length), tag))
      set_tag(tags, tag.name, tag.value);
    at += length;
  }
}

}  // namespace

void read_flac_comments(int fd, TagList &tags) {
  std::vector<Block> blocks;
  read_blocks(fd, blocks);  // a damaged file gives the blocks before the damage
  for (const Block &block : blocks) {
    if (block.type != VORBIS_COMMENT) continue;
    if (block.length > MAX_COMMENT_BLOCK) return;
    std::vector<uint8_t> body(block.length);
    if (read_at(fd, block.at + 4, body.data(), body.size())) parse_vorbis_comments(body, tags);
    return;
  }
}

}  // namespace quartet
