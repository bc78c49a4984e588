#include "decoder/decode_values.h"

#include <cstring>

#include "decoder/decode_words.h"

namespace quartet {

namespace {

uint64_t load_big_endian(const uint8_t* bytes) {
#if defined(__GNUC__)
  uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? __builtin_bswap64(value) : value;
#else
  uint64_t value = 0;
  for (int32_t i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
  return value;
#endif
}

// The bits from the read position on, left-aligned in 64 bits and loaded
// afresh when fewer than a lookup's worth remain: at least seven code words
// per load, reading up to eight bytes beyond the last of them.
class WideWindow {
 public:
  WideWindow(const uint8_t* data, int32_t position) : data_(data), position_(position) { load(); }

  uint32_t peek(int32_t len) {
    if (avail_ < len) load();
    return static_cast<uint32_t>(bits_ >> (64 - len));
  }
  void skip(int32_t len) {
    bits_ <<= len;
    avail_ -= len;
    position_ += len;
  }
  int32_t position() const { return position_; }

 private:
  void load() {
    bits_ = load_big_endian(data_ + (position_ >> 3)) << (position_ & 7);
    avail_ = 64 - (position_ & 7);
  }

  const uint8_t* data_;
  int32_t position_;
  uint64_t bits_ = 0;
  int32_t avail_ = 0;
};

struct PackedEntries {
  const PackedCodeTable& table;
  int32_t operator()(uint32_t index) const { return table.entry[index]; }
};

}  // namespace

int32_t decode_packed_values(const PackedCodeTable& table, int32_t* out, int32_t count,
                             const uint8_t* data, int32_t* position) {
  return code_words::decode_words<WideWindow>(PackedEntries{table}, table.max_len,
                                              table.values_per_word, out, count, data, position);
}

}  // namespace quartet
