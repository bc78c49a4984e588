/*
 * Measures a record by walking the channel syntax with a visitor that adds up bit widths where a
 * writer would emit bits. Count is that visitor, and count_part gives each measurement a fresh one
 * starting at zero, so the public functions differ only in the part of the syntax they walk and
 * leave the record unchanged.
 */
#include "encoder/bit_count.h"

#include "codec_config.h"
#include "result.h"

namespace quartet {

namespace {

using syntax::Field;

// The channel syntax measured on the record.
struct Count {
  const CodecConfig* config;
  int32_t bits;

  // The width depends on the field alone; the value is ignored, so an out-of-range value costs the
  // same as a valid one.
  void field(Field field, const int32_t&, int32_t) { bits += syntax::bits(field); }
  void constant(Field field, int32_t) { bits += syntax::bits(field); }
  void implied(const int32_t&, int32_t) {}
  const TonalComponent* component(const ChannelState& r, const TonalGroup& group, int32_t block,
                                  int32_t i) {
    return &r.tonal_components[group.block_components[block][i]];
  }
  const CodeTable* table(syntax::Codes codes, int32_t table_set, int32_t wl) const {
    const CodeTable* table = syntax_code_table(config, codes, table_set, wl);
    // An unbuilt table becomes null here, under the same conditions that make write_code_words
    // fail, so a size is not reported for words that could not be written.
    return table != nullptr && table->codes != nullptr && table->npacks >= 1 ? table : nullptr;
  }
  int32_t code_words(const CodeTable* table, const int32_t* values, int32_t count) {
    bits += count_code_bits(table, values, count);
    return 0;
  }
  void uncoded(const int32_t*, int32_t) {}
};

// A failed walk discards the partial sum and yields RC_FAIL, so callers must test for it before
// using the result as a size.
template <typename Part>
int32_t count_part(const ChannelState* record, Part part) {
  Count count{record->config, 0};
  return part(count, *record) == RC_FAIL ? RC_FAIL : count.bits;
}

}  // namespace

int32_t count_header_bits(const ChannelState* record) {
  // The lambda supplies the 0 that count_part expects, so this count has no failure result.
  return count_part(record, [](Count& c, const ChannelState& r) {
    syntax::walk_header(c, r);
    return 0;
  });
}

int32_t count_gain_bits(const ChannelState* record) {
  return count_part(record, [](Count& c, const ChannelState& r) {
    syntax::walk_gain(c, r);
    return 0;
  });
}

int32_t count_tonal_bits(const ChannelState* record) {
  return count_part(record,
                    [](Count& c, const ChannelState& r) { return syntax::walk_tonal(c, r); });
}

int32_t count_spectrum_bits(const ChannelState* record) {
  return count_part(record,
                    [](Count& c, const ChannelState& r) { return syntax::walk_subbands(c, r); });
}

int32_t count_frame_bits(const ChannelState* record) {
  return count_part(record,
                    [](Count& c, const ChannelState& r) { return syntax::walk_channel(c, r); });
}

}  // namespace quartet
