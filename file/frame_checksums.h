// Checksums of the coded frames: a CRC-32 of each group of frames, kept in
// the `crcs` chunk after the data (layout in docs/format.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quartet {

// 43 frames of 1024 samples are 0.998 s at 44100 Hz: damage is placed within
// a second, for 4 bytes a second (0.1 % of the lowest rate). Fixed by the
// format, so that a reader on a pipe can sum the groups before it meets the chunk.
inline constexpr uint32_t CHECKSUM_GROUP_FRAMES = 43;
inline constexpr char CHECKSUM_CHUNK_ID[] = "crcs";
inline constexpr uint32_t CHECKSUM_BODY_FIXED_BYTES = 16;  // group size, frame count, own CRC

// CRC-32 as zlib and PNG compute it; `crc` is 0 to begin, or what a previous
// call returned to go on.
uint32_t crc32(uint32_t crc, const uint8_t* bytes, size_t size);

// The checksums of a run of frames, as they come.
struct FrameChecksums {
  uint64_t frames = 0;
  uint32_t open_sum = 0;       // of the frames of the group not yet complete
  std::vector<uint32_t> sums;  // of the complete groups
};

void add_frame_checksum(FrameChecksums& sums, const uint8_t* frame, size_t bytes);
// Groups of `frames` frames: the last one may be short.
uint64_t checksum_groups(uint64_t frames);
// The chunk body, its size 16 + 4 x groups.
std::string encode_checksum_chunk(const FrameChecksums& sums);
inline uint64_t checksum_chunk_bytes(uint64_t frames) {
  return 8 + CHECKSUM_BODY_FIXED_BYTES + 4 * checksum_groups(frames);
}

// What a chunk body records; false when it is malformed or damaged, or its
// groups are not of CHECKSUM_GROUP_FRAMES.
struct StoredChecksums {
  uint64_t frames = 0;
  std::vector<uint32_t> sums;  // one per group, the last one's too
};
bool decode_checksum_chunk(const uint8_t* body, size_t size, StoredChecksums& stored);

}  // namespace quartet
