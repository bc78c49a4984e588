/*
 * Supplies the bit-level steps that syntax::walk_channel uses to fill the record. They share one
 * bit position starting at 0, so its final value is the channel's length in bits.
 */
#include "decoder/parse_channel.h"

#include <algorithm>

#include "bit_reader.h"
#include "channel_syntax.h"
#include "decoder/decode_values.h"
#include "result.h"

namespace quartet {

namespace {

using syntax::Field;

// The channel syntax read from the data into the record.
struct Parse {
  const uint8_t* data;
  int32_t position;
  const PackedCodeFamily& codes;

  void field(Field field, int32_t& value, int32_t bias) {
    // The bias is added after the raw bits are taken: a 3-bit field holding 5 with bias 1 yields
    // 6.
    value = take_bits(data, &position, syntax::bits(field)) + bias;
  }
  void constant(Field field, int32_t) { position += syntax::bits(field); }  // not checked
  void implied(int32_t& value, int32_t content) { value = content; }
  TonalComponent* component(ChannelState& r, TonalGroup& group, int32_t block, int32_t i) {
    // Tested before the count is raised, so a full record keeps its count and yields null.
    // Otherwise the old count becomes the index that the group's block stores.
    if (r.num_tonal_components >= MAX_TONAL_COMPONENTS) return nullptr;
    const int32_t index = r.num_tonal_components++;
    group.block_components[block][i] = index;
    return &r.tonal_components[index];
  }
  const PackedCodeTable* table(syntax::Codes, int32_t table_set, int32_t wl) const {
    return &codes.table[table_set][wl];  // every set and word length the fields can hold
  }
  int32_t code_words(const PackedCodeTable* table, int32_t* values, int32_t count) {
    return decode_packed_values(*table, values, count, data, &position);
  }
  void uncoded(int32_t* lines, int32_t count) { std::fill(lines, lines + count, 0); }
};

}  // namespace

int32_t parse_channel(ChannelState* record, const uint8_t* data) {
  Parse in{data, 0, packed_code_tables()};
  if (syntax::walk_channel(in, *record) == RC_FAIL) return RC_FAIL;
  return in.position;
}

}  // namespace quartet
