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

// Runs of words, several per lookup, while a whole entry's values fit; from
// one load of 64 bits (at least 57 of them ahead), RUN_LOOKUPS lookups: the
// load is unconditional, so no branch on the bits left is mispredicted.
// Returns the values decoded, *position past their words; stops short at a
// pattern that begins no word.
constexpr int32_t RUN_LOOKUPS = 4;
static_assert(RUN_LOOKUPS * RUN_LOOKUP_BITS <= 57, "the lookups of one load stay within it");

int32_t decode_runs(const PackedCodeTable& table, int32_t* out, int32_t count, const uint8_t* data,
                    int32_t* position) {
  int32_t i = 0;
  int32_t p = *position;
  while (count - i >= RUN_VALUES) {
    uint64_t bits = load_big_endian(data + (p >> 3)) << (p & 7);
    for (int32_t step = 0; step < RUN_LOOKUPS; ++step) {
      const uint32_t entry = table.run[bits >> (64 - RUN_LOOKUP_BITS)];
      const int32_t values = run_values(entry);
      if (values == 0) {
        *position = p;
        return i;
      }
      const int32_t used = run_bits(entry);
      bits <<= used;
      p += used;
#pragma GCC unroll 4
      for (int32_t k = 0; k < RUN_VALUES; ++k) out[i + k] = run_value(entry, k);
      i += values;
      if (count - i < RUN_VALUES) break;
    }
  }
  *position = p;
  return i;
}

}  // namespace

int32_t decode_packed_values(const PackedCodeTable& table, int32_t* out, int32_t count,
                             const uint8_t* data, int32_t* position) {
  if (table.max_len < 1 || table.max_len > 8) return RC_FAIL;
  int32_t p = *position;
  const int32_t first = decode_runs(table, out, count, data, &p);
  // The last few values, and a pattern that begins no word, one word at a time.
  WideWindow w(data, p);
  if (!code_words::read_words(w, PackedEntries{table}, table.max_len, table.values_per_word, out,
                              first, count))
    return RC_FAIL;
  const int32_t consumed = w.position() - *position;
  *position = w.position();
  return consumed;
}

}  // namespace quartet
