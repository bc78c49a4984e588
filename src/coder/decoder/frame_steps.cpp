/*
 * Turns the current spectra into time signals, then into PCM; synthesise_frame must succeed before
 * deliver_pcm, because FrameSignals starts with its samples uninitialised.
 */
#include "decoder/frame_steps.h"

#include "decoder/synthesise.h"
#include "kernel_table.h"
#include "pcm.h"
#include "result.h"

namespace quartet {

int32_t synthesise_frame(CodecConfig* config, FrameSignals* signals) {
  const KernelTable& table = kernels();
  // Any merge value other than MERGE_PRECISE falls back to qmf_merge_kernel.
  const QmfMergeKernel merge =
      config->merge == MERGE_PRECISE ? table.qmf_float_merge_kernel : table.qmf_merge_kernel;
  return synthesise_channels(config->spectrum_buffer, signals->channels, config->channel,
                             config->synthesis_states, config->num_channels, config->stereo_mode,
                             merge);
}

// Converts CODED_CHANNELS signals whatever num_channels was, so callers such as decode_empty_frame
// check that count first.
int32_t deliver_pcm(const FrameSignals& signals, int16_t* pcm_out) {
  return float_to_pcm(signals.channels, pcm_out, FRAME_SAMPLES, PCM_FORMAT_S16, CODED_CHANNELS);
}

}  // namespace quartet
