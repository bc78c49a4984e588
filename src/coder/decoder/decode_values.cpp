#include "decoder/decode_values.h"

#include <cstring>

#include "result.h"

namespace quartet {

namespace {

// The bits ahead of the read position: `avail` of them, right-aligned in a
// 16-bit window; one byte is taken in whenever a lookup needs more, so the
// window reads at most two bytes beyond the last code word.
class NarrowWindow {
 public:
  NarrowWindow(const uint8_t* data, int32_t position)
      : data_(data),
        next_(data + (position >> 3) + 1),
        bits_(data[position >> 3] & (0xFFu >> (position & 7))),
        avail_(8 - (position & 7)) {}

  uint32_t peek(int32_t len) {
    if (avail_ < len) {
      bits_ = ((bits_ << 8) | *next_++) & 0xFFFFu;
      avail_ += 8;
    }
    return (bits_ >> (avail_ - len)) & ((1u << len) - 1u);
  }
  void skip(int32_t len) { avail_ -= len; }
  int32_t position() const { return static_cast<int32_t>(next_ - data_) * 8 - avail_; }

 private:
  const uint8_t* data_;
  const uint8_t* next_;
  uint32_t bits_;
  int32_t avail_;
};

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

// Entries of a configuration's code table, packed on the fly from its lookup
// and code words.
struct TableEntries {
  const CodeTable& table;
  int32_t operator()(uint32_t index) const {
    const int32_t symbol = table.lookup[index];
    if (symbol < 0) return 0;
    return pack_code_entry(symbol, table.codes[symbol].len, table.value_bits,
                           table.values_per_word);
  }
};

struct PackedEntries {
  const PackedCodeTable& table;
  int32_t operator()(uint32_t index) const { return table.entry[index]; }
};

// The entry of the next code word, consumed; 0 when no word begins there.
template <typename Window, typename Entries>
inline int32_t next_entry(Window& w, int32_t max_len, const Entries& entries) {
  const int32_t entry = entries(w.peek(max_len));
  w.skip(packed_code_length(entry));
  return entry;
}

template <typename Window, typename Entries>
int32_t decode_words(const Entries& entries, int32_t max_len, int32_t values_per_word,
                     int32_t* out, int32_t count, const uint8_t* data, int32_t* position) {
  if (max_len < 1 || max_len > 8) return RC_FAIL;
  Window w(data, *position);
  if (values_per_word == 2) {
    for (int32_t i = 0; i < count; i += 2) {
      const int32_t entry = next_entry(w, max_len, entries);
      if (packed_code_length(entry) == 0) return RC_FAIL;
      out[i] = packed_first_value(entry);
      if (i + 1 < count) out[i + 1] = packed_second_value(entry);
    }
  } else {
    for (int32_t i = 0; i < count; ++i) {
      const int32_t entry = next_entry(w, max_len, entries);
      if (packed_code_length(entry) == 0) return RC_FAIL;
      out[i] = packed_first_value(entry);
    }
  }
  const int32_t consumed = w.position() - *position;
  *position = w.position();
  return consumed;
}

}  // namespace

int32_t decode_values(const CodeTable* table, int32_t* out, int32_t count, const uint8_t* data,
                      int32_t* position) {
  if (table->lookup == nullptr) return RC_FAIL;
  return decode_words<NarrowWindow>(TableEntries{*table}, table->max_len, table->values_per_word,
                                    out, count, data, position);
}

int32_t decode_packed_values(const PackedCodeTable& table, int32_t* out, int32_t count,
                             const uint8_t* data, int32_t* position) {
  return decode_words<WideWindow>(PackedEntries{table}, table.max_len, table.values_per_word, out,
                                  count, data, position);
}

}  // namespace quartet
