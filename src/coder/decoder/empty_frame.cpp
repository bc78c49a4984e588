// Frames without data: the synthesis path runs on a frame that codes nothing,
// so the filter memories drain and every record moves on as for a coded frame.
#include "decoder/decoder.h"
#include "decoder/dequantise.h"
#include "decoder/frame_steps.h"
#include "result.h"

namespace quartet {

namespace {

int32_t fill_empty_channels(FrameSignals* signals, CodecConfig* config, int32_t num_channels) {
  config->channel_offset = 0;
  for (int32_t i = 0; i < num_channels; ++i) {
    ChannelState* record = rotate_decoder_record(config, i);
    build_minimal_frame(record);
    if (reconstruct_spectrum(record, config->spectrum_buffer + FRAME_SAMPLES * i) == RC_FAIL) {
      return RC_FAIL;
    }
  }
  return synthesise_frame(config, signals);
}

}  // namespace

int32_t decode_empty_frame(int16_t* pcm_out, CodecConfig* config) {
  if (config->num_channels != CODED_CHANNELS) return -1;
  FrameSignals signals;
  if (fill_empty_channels(&signals, config, config->num_channels) == RC_FAIL) return -1;
  if (deliver_pcm(signals, pcm_out) == RC_FAIL) return -1;
  return 0;
}

}  // namespace quartet
