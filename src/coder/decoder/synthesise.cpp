#include "decoder/synthesise.h"

#include <algorithm>

#include "codec_config.h"
#include "dsp/gain_control.h"
#include "dsp/joint_stereo.h"
#include "dsp/qmf.h"
#include "dsp/transform.h"
#include "kernel_table.h"
#include "result.h"

namespace quartet {

namespace {

constexpr int32_t BLOCK = 2 * BAND_SAMPLES;  // one inverse transform
constexpr int32_t TONAL_REACH = 7;           // lines a component may run into the next band

// Gain curves of the bands one frame runs; a band whose two frames carry no
// points has the curve 1 everywhere and keeps none.
struct FrameCurves {
  bool shaped[CODED_CHANNELS][NUM_QMF_BANDS];
  float curve[CODED_CHANNELS][NUM_QMF_BANDS][BLOCK];
};

int32_t build_frame_curves(const ChannelState* const* records, const int32_t* nb,
                           int32_t num_channels, FrameCurves* curves) {
  for (int32_t ch = 0; ch < num_channels; ++ch) {
    const ChannelState* r = records[ch];
    for (int32_t k = 0; k < nb[ch]; ++k) {
      const GainBand& prev = r->prev->gain[k];
      const GainBand& cur = r->gain[k];
      curves->shaped[ch][k] = prev.npoints != 0 || cur.npoints != 0;
      if (!curves->shaped[ch][k]) continue;
      if (build_gain_curve(BLOCK, &prev, &cur, curves->curve[ch][k]) == 0) continue;
      // Gain points of a rejected frame are not trusted where they break the
      // curve: one damaged frame must not take the next good one with it.
      const GainBand unshaped{};
      if (!r->prev->rejected ||
          build_gain_curve(BLOCK, &unshaped, &cur, curves->curve[ch][k]) == RC_FAIL) {
        return RC_FAIL;
      }
    }
  }
  return 0;
}

// One band transformed back, shaped by its curve and overlapped with the
// previous frame's second half, which it then replaces (one pass for both).
void synthesise_band(const float* lines, float* signal, float* overlap, const float* window,
                     int32_t reverse, const float* curve) {
  alignas(32) float x[BLOCK];
  imdct_band(lines, x, window, reverse);
  kernels().overlap_band_kernel(x, curve, signal, overlap);
}

// A band the frame does not code hands out what its overlap still holds.
void drain_band(float* signal, float* overlap) {
  for (int32_t i = 0; i < BAND_SAMPLES; ++i) {
    signal[i] = overlap[i];
    overlap[i] = 0.0f;
  }
}

void synthesise_bands(const float* spectrum, FilterBankState* state, int32_t nb, const bool* shaped,
                      const float (*curves)[BLOCK]) {
  TransformState* transform = state->transform;
  for (int32_t k = 0; k < NUM_QMF_BANDS; ++k) {
    float* signal = state->band_buffer + BAND_SAMPLES * k;
    float* overlap = transform->history + BAND_SAMPLES * k;
    if (k < nb) {
      synthesise_band(spectrum + BAND_SAMPLES * k, signal, overlap, transform->window,
                      band_reversed[k], shaped[k] ? curves[k] : nullptr);
    } else {
      drain_band(signal, overlap);
    }
  }
}

void unmatrix_pair(FilterBankState* const* states, const ChannelState* second) {
  float* blocks0[NUM_QMF_BANDS];
  float* blocks1[NUM_QMF_BANDS];
  for (int32_t k = 0; k < NUM_QMF_BANDS; ++k) {
    blocks0[k] = states[0]->band_buffer + BAND_SAMPLES * k;
    blocks1[k] = states[1]->band_buffer + BAND_SAMPLES * k;
  }
  apply_joint_stereo(blocks0, blocks1, second);
}

void merge_bands(FilterBankState* state, float* output, QmfMergeKernel merge) {
  const float* bands[NUM_QMF_BANDS];
  for (int32_t k = 0; k < NUM_QMF_BANDS; ++k) bands[k] = state->band_buffer + BAND_SAMPLES * k;
  qmf_synthesize_frame(bands, output, state->qmf, merge);
}

}  // namespace

int32_t bands_to_run(const ChannelState* record, const float* spectrum) {
  const CodecConfig* config = record->config;
  const int32_t last_subband = std::clamp(record->num_subbands, 1, NUM_SUBBANDS) - 1;
  const int32_t subband_bands = config->subband_start[last_subband] / BAND_SAMPLES + 1;
  int32_t nb = std::clamp(std::max(record->num_bands, subband_bands), 1, NUM_QMF_BANDS);
  if (nb < NUM_QMF_BANDS) {
    const float* first = spectrum + BAND_SAMPLES * nb;
    if (std::any_of(first, first + TONAL_REACH, [](float v) { return v != 0.0f; })) ++nb;
  }
  return nb;
}

int32_t synthesise_channels(const float* spectra, float* const* outputs,
                            const ChannelState* const* records, FilterBankState* const* states,
                            int32_t num_channels, int32_t stereo_mode, QmfMergeKernel merge) {
  if (num_channels < 1 || num_channels > CODED_CHANNELS) return RC_FAIL;
  int32_t nb[CODED_CHANNELS];
  for (int32_t ch = 0; ch < num_channels; ++ch) {
    nb[ch] = bands_to_run(records[ch], spectra + FRAME_SAMPLES * ch);
  }
  FrameCurves curves;
  if (build_frame_curves(records, nb, num_channels, &curves) == RC_FAIL) return RC_FAIL;

  for (int32_t ch = 0; ch < num_channels; ++ch) {
    synthesise_bands(spectra + FRAME_SAMPLES * ch, states[ch], nb[ch], curves.shaped[ch],
                     curves.curve[ch]);
  }
  if (num_channels == 2 && stereo_mode == MODE_JOINT) unmatrix_pair(states, records[1]);
  for (int32_t ch = 0; ch < num_channels; ++ch) merge_bands(states[ch], outputs[ch], merge);
  return 0;
}

}  // namespace quartet
