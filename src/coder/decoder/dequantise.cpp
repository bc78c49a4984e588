/*
 * Turns one channel's parsed record into its spectrum of float lines. The subbands are written
 * first and overwrite the whole output, so the buffer needs no clearing; the tonal groups are then
 * added on top, which is why that order must stay. Indices from the record are checked or clamped
 * before they reach a table. On RC_FAIL the output may be partly built, and decode_channels
 * rejects the frame before synthesis.
 */
#include "decoder/dequantise.h"

#include <algorithm>

#include "codec_config.h"
#include "result.h"

namespace quartet {

namespace {

bool valid_wl(int32_t wl) { return wl >= 0 && wl < 8; }
bool valid_sf(int32_t sf) { return sf >= 0 && sf < 64; }

// out[i] = q[i] x step, eight lines a step (every width is a multiple of
// eight): the compiler turns that into vector code, the loop over the whole
// width it did not.
void scale_lines(const int32_t* q, int32_t count, float step, float* out) {
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const int32_t* from = q + i;
    float* to = out + i;
    for (int32_t k = 0; k < 8; ++k) to[k] = static_cast<float>(from[k]) * step;
  }
  for (; i < count; ++i) out[i] = static_cast<float>(q[i]) * step;
}

// The subbands' lines written in place (q x step is what adding it to 0
// gives), every other line 0; a failing subband leaves 0 from itself on.
int32_t put_subbands(const ChannelState* r, float* out) {
  const CodecConfig* config = r->config;
  const int32_t count = std::clamp(r->num_subbands, 0, NUM_SUBBANDS);
  for (int32_t j = 0; j < count; ++j) {
    const int32_t start = config->subband_start[j];
    const int32_t end = config->subband_start[j + 1];
    if (!valid_wl(r->wl[j]) || !valid_sf(r->sf_index[j])) {
      std::fill(out + start, out + FRAME_SAMPLES, 0.0f);
      return RC_FAIL;
    }
    // A zero maximum means the word length carries no values; quantiser_step would still give a
    // non-zero step here, since it divides by 0.5.
    if (config->wl_max[r->wl[j]] == 0) {
      std::fill(out + start, out + end, 0.0f);
      continue;
    }
    // With a scale factor of 15 and a maximum of 7, the step is 15 / 7.5 = 2, so q = -3 becomes
    // -6.
    const float step = quantiser_step(config, r->sf_index[j], r->wl[j]);
    scale_lines(r->qspectrum + start, end - start, step, out + start);
  }
  // subband_start has 33 entries, so a count of 32 still indexes it validly.
  std::fill(out + config->subband_start[count], out + FRAME_SAMPLES, 0.0f);
  return 0;
}

int32_t add_component(const CodecConfig* config, const TonalGroup& group, const TonalComponent& c,
                      float* out) {
  if (!valid_sf(c.sf_index)) return RC_FAIL;
  const float step = quantiser_step(config, c.sf_index, group.wl);
  const int32_t count = group.values_code + 1;
  for (int32_t l = 0; l < count; ++l) {
    const int32_t line = c.position + l;
    if (line >= 0 && line < FRAME_SAMPLES) out[line] += step * static_cast<float>(c.values[l]);
  }
  return 0;
}

int32_t add_tonal_group(const ChannelState* r, const TonalGroup& group, float* out) {
  const CodecConfig* config = r->config;
  if (!valid_wl(group.wl) || group.values_code < 0 || group.values_code >= MAX_TONAL_VALUES) {
    return RC_FAIL;
  }
  if (config->wl_max[group.wl] == 0) return 0;
  // Four blocks per band: two bands give blocks 0 to 7. band_used is not consulted, so an unused
  // band must have block counts of 0.
  const int32_t blocks = 4 * std::clamp(r->num_bands, 0, NUM_QMF_BANDS);
  for (int32_t k = 0; k < blocks; ++k) {
    const int32_t in_block = std::clamp(group.block_count[k], 0, MAX_BLOCK_COMPONENTS);
    for (int32_t i = 0; i < in_block; ++i) {
      const int32_t index = group.block_components[k][i];
      if (index < 0 || index >= MAX_TONAL_COMPONENTS) return RC_FAIL;
      if (add_component(config, group, r->tonal_components[index], out) == RC_FAIL) {
        return RC_FAIL;
      }
    }
  }
  return 0;
}

}  // namespace

int32_t reconstruct_spectrum(const ChannelState* record, float* out) {
  if (put_subbands(record, out) == RC_FAIL) return RC_FAIL;
  const int32_t groups = std::clamp(record->num_tonal_groups, 0, MAX_TONAL_GROUPS);
  for (int32_t g = 0; g < groups; ++g) {
    if (add_tonal_group(record, record->tonal_groups[g], out) == RC_FAIL) return RC_FAIL;
  }
  return 0;
}

}  // namespace quartet
