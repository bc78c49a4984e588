// The channel syntax, stated once: every field with its width, the order of
// the items and the conditions under which they appear. The parser, the
// writer, the bit counter and the read limit are operations walked over it.
#pragma once

#include <cstdint>

#include "channel_state.h"
#include "codec_config.h"
#include "result.h"

namespace quartet {

namespace syntax {

enum class Field : int32_t {
  WEIGHT_INDEX,  // joint second channel only
  BAND_MODE,     // joint second channel only, one per band
  JOINT_CLOSE,   // joint second channel only, constant
  CHANNEL_MARK,  // every other channel, constant
  NUM_BANDS,     // stored minus 1
  NPOINTS,       // per coded band
  LEVEL_CODE,    // per gain point
  LOCATION,      // per gain point
  NUM_TONAL_GROUPS,
  TONAL_TABLE_MODE,  // only with tonal groups
  BAND_USED,         // per group and coded band
  VALUES_CODE,       // values per component, minus 1
  TONAL_WL,
  TONAL_TABLE_SET,  // only in the per-group table mode
  BLOCK_COUNT,      // per group and block of a used band
  COMPONENT_SF_INDEX,
  COMPONENT_POSITION,  // within its 64-line block
  NUM_SUBBANDS,        // stored minus 1
  SPECTRAL_TABLE_SET,
  SUBBAND_WL,        // per subband
  SUBBAND_SF_INDEX,  // per subband of a non-zero word length
  COUNT,
};

struct FieldWidth {
  Field field;
  int32_t bits;
};

// In the order of Field.
inline constexpr FieldWidth FIELD_WIDTHS[] = {
    {Field::WEIGHT_INDEX, 4},       {Field::BAND_MODE, 2},          {Field::JOINT_CLOSE, 2},
    {Field::CHANNEL_MARK, 6},       {Field::NUM_BANDS, 2},          {Field::NPOINTS, 3},
    {Field::LEVEL_CODE, 4},         {Field::LOCATION, 5},           {Field::NUM_TONAL_GROUPS, 5},
    {Field::TONAL_TABLE_MODE, 2},   {Field::BAND_USED, 1},          {Field::VALUES_CODE, 3},
    {Field::TONAL_WL, 3},           {Field::TONAL_TABLE_SET, 1},    {Field::BLOCK_COUNT, 3},
    {Field::COMPONENT_SF_INDEX, 6}, {Field::COMPONENT_POSITION, 6}, {Field::NUM_SUBBANDS, 5},
    {Field::SPECTRAL_TABLE_SET, 1}, {Field::SUBBAND_WL, 3},         {Field::SUBBAND_SF_INDEX, 6},
};

constexpr bool widths_in_order() {
  int32_t i = 0;
  for (const FieldWidth& w : FIELD_WIDTHS) {
    // The parser reads a field in one step of at most 8 bits.
    if (static_cast<int32_t>(w.field) != i++ || w.bits < 1 || w.bits > 8) return false;
  }
  return i == static_cast<int32_t>(Field::COUNT);
}
static_assert(widths_in_order(), "one width per field, in order");

constexpr int32_t bits(Field field) { return FIELD_WIDTHS[static_cast<int32_t>(field)].bits; }

// Largest value a field holds (before its bias).
constexpr int32_t largest(Field field) { return (1 << bits(field)) - 1; }

constexpr bool fits(Field field, int32_t stored) { return stored >= 0 && stored <= largest(field); }

inline constexpr int32_t CHANNEL_MARK_VALUE = 40;
inline constexpr int32_t JOINT_CLOSE_VALUE = 3;
inline constexpr int32_t TONAL_MODE_INVALID = 2;
inline constexpr int32_t TONAL_MODE_PER_GROUP = 3;  // each group carries its table set
inline constexpr int32_t MIN_TONAL_WL = 2;
inline constexpr int32_t BLOCK_LINES = 64;
inline constexpr int32_t SPECTRUM_LINES = 1024;

static_assert(largest(Field::NUM_TONAL_GROUPS) == MAX_TONAL_GROUPS);
static_assert(largest(Field::NPOINTS) == MAX_GAIN_POINTS);
static_assert(largest(Field::BLOCK_COUNT) == MAX_BLOCK_COMPONENTS);
static_assert(largest(Field::VALUES_CODE) + 1 == MAX_TONAL_VALUES);
static_assert(largest(Field::COMPONENT_POSITION) + 1 == BLOCK_LINES);
static_assert(NUM_TONAL_BLOCKS * BLOCK_LINES == SPECTRUM_LINES);

enum class Codes : int32_t { SPECTRAL, TONAL };

}  // namespace syntax

// Lines a tonal component carries: values_code + 1, cut at the end of the spectrum.
constexpr int32_t tonal_component_lines(int32_t values_code, int32_t position) {
  const int32_t n = values_code + 1;
  return position + n > syntax::SPECTRUM_LINES ? syntax::SPECTRUM_LINES - position : n;
}

// The walk. R is ChannelState, const for the operations that only look at
// it. An operation Op provides:
//   field(Field, value&, bias)  a field that holds value - bias
//   constant(Field, value)      a field of fixed content
//   implied(value&, content)    a value the data leaves out
//   component(record, group, block, i)  the block's i-th component, or null
//   table(Codes, table_set, wl)  its code table for the values, null if none
//   code_words(table, values, count)  RC_FAIL or not
//   uncoded(lines, count)       the lines of a subband without code words
// Each step returns RC_FAIL for a channel the syntax rejects, else 0.
namespace syntax {

// Each walk is inlined into its operation, so that the operation's state
// stays in registers and its fields fold into the loops of the walk.
#define QUARTET_SYNTAX_WALK [[gnu::always_inline]] constexpr

template <typename Op, typename R>
QUARTET_SYNTAX_WALK void walk_header(Op& op, R& r) {
  if (r.joint_second != 0) {
    op.field(Field::WEIGHT_INDEX, r.weight_index, 0);
    for (auto& mode : r.band_modes) op.field(Field::BAND_MODE, mode, 0);
    op.constant(Field::JOINT_CLOSE, JOINT_CLOSE_VALUE);
  } else {
    op.constant(Field::CHANNEL_MARK, CHANNEL_MARK_VALUE);
  }
  op.field(Field::NUM_BANDS, r.num_bands, 1);
}

template <typename Op, typename R>
QUARTET_SYNTAX_WALK void walk_gain(Op& op, R& r) {
  for (int32_t b = 0; b < r.num_bands; ++b) {
    auto& band = r.gain[b];
    op.field(Field::NPOINTS, band.npoints, 0);
    for (int32_t k = 0; k < band.npoints; ++k) {
      op.field(Field::LEVEL_CODE, band.level_code[k], 0);
      op.field(Field::LOCATION, band.location[k], 0);
    }
  }
}

template <typename Op, typename R, typename G, typename T>
QUARTET_SYNTAX_WALK int32_t walk_block(Op& op, R& r, G& group, int32_t block, const T& table) {
  op.field(Field::BLOCK_COUNT, group.block_count[block], 0);
  for (int32_t i = 0; i < group.block_count[block]; ++i) {
    auto* c = op.component(r, group, block, i);
    if (c == nullptr) return RC_FAIL;
    op.field(Field::COMPONENT_SF_INDEX, c->sf_index, 0);
    op.field(Field::COMPONENT_POSITION, c->position, BLOCK_LINES * block);
    const int32_t lines = tonal_component_lines(group.values_code, c->position);
    if (op.code_words(table, c->values, lines) == RC_FAIL) return RC_FAIL;
  }
  return 0;
}

template <typename Op, typename R, typename G>
QUARTET_SYNTAX_WALK int32_t walk_tonal_group(Op& op, R& r, G& group) {
  for (int32_t b = 0; b < r.num_bands; ++b) op.field(Field::BAND_USED, group.band_used[b], 0);
  op.field(Field::VALUES_CODE, group.values_code, 0);
  op.field(Field::TONAL_WL, group.wl, 0);
  if (!fits(Field::VALUES_CODE, group.values_code) || group.wl < MIN_TONAL_WL) return RC_FAIL;
  if (r.tonal_table_mode == TONAL_MODE_PER_GROUP) {
    op.field(Field::TONAL_TABLE_SET, group.table_set, 0);
  } else {
    op.implied(group.table_set, r.tonal_table_mode);
  }
  const auto table = op.table(Codes::TONAL, group.table_set, group.wl);
  if (table == nullptr) return RC_FAIL;
  for (int32_t block = 0; block < 4 * r.num_bands; ++block) {
    if (group.band_used[block / 4] == 0) continue;
    if (walk_block(op, r, group, block, table) == RC_FAIL) return RC_FAIL;
  }
  return 0;
}

template <typename Op, typename R>
QUARTET_SYNTAX_WALK int32_t walk_tonal(Op& op, R& r) {
  op.field(Field::NUM_TONAL_GROUPS, r.num_tonal_groups, 0);
  op.implied(r.num_tonal_components, 0);
  if (r.num_tonal_groups == 0) return 0;
  op.field(Field::TONAL_TABLE_MODE, r.tonal_table_mode, 0);
  if (r.tonal_table_mode == TONAL_MODE_INVALID) return RC_FAIL;
  for (int32_t g = 0; g < r.num_tonal_groups; ++g) {
    if (walk_tonal_group(op, r, r.tonal_groups[g]) == RC_FAIL) return RC_FAIL;
  }
  return 0;
}

template <typename Op, typename R>
QUARTET_SYNTAX_WALK int32_t walk_subbands(Op& op, R& r) {
  const CodecConfig* config = r.config;
  op.field(Field::NUM_SUBBANDS, r.num_subbands, 1);
  op.field(Field::SPECTRAL_TABLE_SET, r.spectral_table_set, 0);
  for (int32_t j = 0; j < r.num_subbands; ++j) op.field(Field::SUBBAND_WL, r.wl[j], 0);
  for (int32_t j = 0; j < r.num_subbands; ++j) {
    if (r.wl[j] != 0) {
      op.field(Field::SUBBAND_SF_INDEX, r.sf_index[j], 0);
    } else {
      op.implied(r.sf_index[j], 0);
    }
  }
  for (int32_t j = 0; j < r.num_subbands; ++j) {
    auto* lines = r.qspectrum + config->subband_start[j];
    const int32_t width = config->subband_width[j];
    if (r.wl[j] == 0) {
      op.uncoded(lines, width);
      continue;
    }
    const auto table = op.table(Codes::SPECTRAL, r.spectral_table_set, r.wl[j]);
    if (table == nullptr || op.code_words(table, lines, width) == RC_FAIL) return RC_FAIL;
  }
  return 0;
}

template <typename Op, typename R>
QUARTET_SYNTAX_WALK int32_t walk_channel(Op& op, R& r) {
  walk_header(op, r);
  walk_gain(op, r);
  if (walk_tonal(op, r) == RC_FAIL) return RC_FAIL;
  return walk_subbands(op, r);
}

#undef QUARTET_SYNTAX_WALK

}  // namespace syntax

}  // namespace quartet
