// The frame driver: parse and rebuild each channel, then synthesise both.
#include "decoder/decoder.h"
#include "decoder/dequantise.h"
#include "decoder/frame_steps.h"
#include "decoder/read_channel.h"
#include "result.h"

namespace quartet {

namespace {

// Marks the records channels 0 .. count - 1 hold for this frame.
void reject_frame(CodecConfig* config, int32_t count) {
  for (int32_t i = 0; i < count; ++i) config->channel[i]->rejected = 1;
}

// A channel that fails ends the frame before anything is synthesised; the
// channels parsed before it belong to the rejected frame too.
int32_t decode_channels(const uint8_t* frame, FrameSignals* signals, CodecConfig* config,
                        int32_t num_channels) {
  config->channel_offset = 0;
  for (int32_t i = 0; i < num_channels; ++i) {
    ChannelState* record = rotate_decoder_record(config, i);
    const int32_t bits = read_channel(frame, record);
    if (bits < 0 ||
        reconstruct_spectrum(record, config->spectrum_buffer + FRAME_SAMPLES * i) == RC_FAIL) {
      reject_frame(config, i + 1);
      return RC_FAIL;
    }
  }
  if (synthesise_frame(config, signals) == RC_FAIL) {
    reject_frame(config, num_channels);
    return RC_FAIL;
  }
  return 0;
}

}  // namespace

int32_t decode_frame(const uint8_t* frame, int16_t* pcm_out, CodecConfig* config) {
  if (config->num_channels != CODED_CHANNELS) return -1;
  FrameSignals signals;
  if (decode_channels(frame, &signals, config, config->num_channels) < 0) return -1;
  if (deliver_pcm(signals, pcm_out) == RC_FAIL) return -1;
  return 0;
}

}  // namespace quartet
