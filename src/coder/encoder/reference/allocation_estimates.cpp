#include "encoder/reference/allocation_estimates.h"

#include "channel_syntax.h"
#include "codec_config.h"

namespace quartet {

namespace {

constexpr int32_t GROUP_LINES = 4;

// By word length: index steps below the subband's scale factor under which a
// group counts as small, and the bits per line of active and of small groups.
// The estimate only steers the word lengths (what is sent is counted exactly
// afterwards): an estimate too low leaves admission subbands to drop, one too
// high leaves bits unspent. The reference encoder's own values, kept for its
// frames; how they were found is not recorded.
constexpr int32_t SMALL_GROUP_MARGIN[8] = {-1, 3, 5, 7, 9, 12, 15, 18};
constexpr float ACTIVE_LINE_BITS[8] = {0.0f, 1.5f, 2.0f, 2.5f, 2.9f, 3.5f, 4.5f, 5.5f};
constexpr float SMALL_LINE_BITS[8] = {0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 2.0f, 3.0f, 3.0f};
constexpr int32_t SCALE_FACTOR_BITS = syntax::bits(syntax::Field::SUBBAND_SF_INDEX);

int32_t estimate_one(const CodecConfig* config, int32_t j, int32_t sf, int32_t w,
                     const int32_t* group_sf) {
  if (w == 0) return 0;
  const int32_t first = config->subband_start[j] / GROUP_LINES;
  const int32_t last = config->subband_start[j + 1] / GROUP_LINES;
  int32_t small = 0;
  for (int32_t g = first; g < last; ++g) {
    if (group_sf[g] < sf - SMALL_GROUP_MARGIN[w]) ++small;
  }
  const int32_t s = GROUP_LINES * small;
  const int32_t a = config->subband_width[j] - s;
  const float bits =
      static_cast<float>(a) * ACTIVE_LINE_BITS[w] + static_cast<float>(s) * SMALL_LINE_BITS[w];
  return static_cast<int32_t>(bits) + SCALE_FACTOR_BITS;
}

}  // namespace

void levels_to_wl(const float* level, int32_t count, int32_t max_wl, int32_t offset, int32_t* wl) {
  for (int32_t j = 0; j < count; ++j) {
    int32_t w = static_cast<int32_t>(level[j]) - offset;
    if (w > max_wl) w = max_wl;
    if (w < 1) w = 1;
    wl[j] = w;
  }
}

int32_t estimate_subband_bits(const CodecConfig* config, const int32_t* sf_index, const int32_t* wl,
                              const int32_t* group_sf, int32_t count, int32_t* bits) {
  int32_t total = 0;
  for (int32_t j = 0; j < count; ++j) {
    bits[j] = estimate_one(config, j, sf_index[j], wl[j], group_sf);
    total += bits[j];
  }
  return total;
}

LineClasses count_lines_by_class(const CodecConfig* config, const int32_t* wl, int32_t count) {
  LineClasses classes{0, 0, 0, 0};
  for (int32_t j = 0; j < count; ++j) {
    const int32_t width = config->subband_width[j];
    if (wl[j] == 0) {
      classes.wl0 += width;
    } else if (wl[j] == 1) {
      classes.wl1 += width;
    } else if (wl[j] == 7) {
      classes.wl7 += width;
    } else {
      classes.wl2to6 += width;
    }
  }
  return classes;
}

}  // namespace quartet
