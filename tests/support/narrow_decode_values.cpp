// Quantised values read from a configuration's code table with a 16-bit
// window, one byte at a time: the plain reader the decoder's packed reader is
// held against.
#include "support/narrow_decode_values.h"

#include <cstdint>

#include "decoder/decode_words.h"
#include "decoder/packed_code_tables.h"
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

}  // namespace

int32_t decode_values(const CodeTable* table, int32_t* out, int32_t count, const uint8_t* data,
                      int32_t* position) {
  if (table->lookup == nullptr) return RC_FAIL;
  return code_words::decode_words<NarrowWindow>(TableEntries{*table}, table->max_len,
                                                table->values_per_word, out, count, data, position);
}

}  // namespace quartet
