/*
 * Sums coded frames with CRC-32, one sum per group of CHECKSUM_GROUP_FRAMES frames, and converts
 * the sums to and from the body of the checksum chunk. Writer and reader both feed
 * add_frame_checksum, so equal frames give equal sums; open_sum belongs to the group still being
 * filled.
 */
#include "frame_checksums.h"

#include <array>

#include "little_endian.h"

namespace quartet {

namespace {

constexpr uint32_t CRC32_POLYNOMIAL = 0xEDB88320u;  // 0x04C11DB7 bit-reversed

// Eight bytes a step through eight tables (8 KiB): 2.2 GB/s against 0.5 for a
// byte a step, which took a sixth of the time of `test` at 352 kbit/s.
constexpr int CRC_SLICES = 8;
using CrcTables = std::array<std::array<uint32_t, 256>, CRC_SLICES>;

// t[0] advances the CRC by one byte; t[k][n] is byte n followed by k zero bytes, so eight lookups
// can be XORed into one step.
constexpr CrcTables make_crc_tables() {
  CrcTables t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? CRC32_POLYNOMIAL ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (int k = 1; k < CRC_SLICES; ++k)
    for (uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  return t;
}

constexpr CrcTables CRC_TABLES = make_crc_tables();

}  // namespace

// `crc` is the result so far, 0 at the start. Inverting on entry and exit lets several calls
// continue one sum as if their bytes were joined.
uint32_t crc32(uint32_t crc, const uint8_t* bytes, size_t size) {
  const CrcTables& t = CRC_TABLES;
  uint32_t c = ~crc;
  for (; size >= 8; size -= 8, bytes += 8) {
    const uint32_t low = c ^ get_u32(bytes), high = get_u32(bytes + 4);
    c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
        t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; size > 0; --size, ++bytes) c = t[0][(c ^ *bytes) & 0xFF] ^ (c >> 8);
  return ~c;
}

void add_frame_checksum(FrameChecksums& sums, const uint8_t* frame, size_t bytes) {
  sums.open_sum = crc32(sums.open_sum, frame, bytes);
  if (++sums.frames % CHECKSUM_GROUP_FRAMES != 0) return;
  sums.sums.push_back(sums.open_sum);
  sums.open_sum = 0;
}

uint64_t checksum_groups(uint64_t frames) {
  return (frames + CHECKSUM_GROUP_FRAMES - 1) / CHECKSUM_GROUP_FRAMES;
}

std::string encode_checksum_chunk(const FrameChecksums& sums) {
  const uint64_t groups = checksum_groups(sums.frames);
  std::string body(size_t(CHECKSUM_BODY_FIXED_BYTES + 4 * groups), '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(body.data());
  put_u32(p, CHECKSUM_GROUP_FRAMES);
  put_u64(p + 4, sums.frames);
  for (size_t g = 0; g < sums.sums.size(); ++g) put_u32(p + 12 + 4 * g, sums.sums[g]);
  // A partly filled last group is stored too; when the frames end on a group boundary, nothing is
  // open and this is skipped.
  if (groups > sums.sums.size()) put_u32(p + 12 + 4 * sums.sums.size(), sums.open_sum);
  const size_t own_at = body.size() - 4;
  put_u32(p + own_at, crc32(0, p, own_at));
  return body;
}

bool decode_checksum_chunk(const uint8_t* body, size_t size, StoredChecksums& stored) {
  if (size < CHECKSUM_BODY_FIXED_BYTES || size % 4 != 0) return false;
  const size_t own_at = size - 4;
  if (get_u32(body + own_at) != crc32(0, body, own_at) || get_u32(body) != CHECKSUM_GROUP_FRAMES)
    return false;
  stored.frames = get_u64(body + 4);
  // The group count comes from the body's length and must agree with the stored frame count, so a
  // wrong count cannot enlarge the allocation.
  const uint64_t groups = (own_at - 12) / 4;
  if (checksum_groups(stored.frames) != groups) return false;
  stored.sums.resize(size_t(groups));
  for (size_t g = 0; g < stored.sums.size(); ++g) stored.sums[g] = get_u32(body + 12 + 4 * g);
  return true;
}

}  // namespace quartet
