// The encoder's frame driver.
#include <cstring>

#include "encoder/encode_channels.h"
#include "encoder/encoder.h"
#include "pcm.h"
#include "result.h"

namespace quartet {

namespace {

// This call's frame decodes to input that ends 3 frames after the start of
// the call two back, less the delay: if that call had fewer samples, all of
// the input is out.
constexpr int32_t DRAINED_BELOW = 3 * FRAME_SAMPLES - QUARTET_DELAY_SAMPLES;
static_assert(DRAINED_BELOW == 883);

}  // namespace

int32_t encode_frame(const int16_t* pcm, uint8_t* frame_out, CodecConfig* config,
                     int32_t sample_count, int32_t frame_counter) {
  const int32_t channels = config->num_channels;
  if (channels < 1 || channels > 2) return -1;
  if (pcm == nullptr) sample_count = 0;
  // More than a frame per channel would not fit the channel buffers.
  if (sample_count < 0 || sample_count / channels > FRAME_SAMPLES) return -1;

  config->samples_history[2] = config->samples_history[1];
  config->samples_history[1] = config->samples_history[0];
  float left[FRAME_SAMPLES];
  float right[FRAME_SAMPLES];
  float* const buffers[2] = {left, right};
  config->samples_history[0] =
      pcm_to_float(sample_count, buffers, pcm, FRAME_SAMPLES, PCM_FORMAT_S16, channels);
  const bool drained = config->samples_history[2] < DRAINED_BELOW;

  std::memset(frame_out, 0, static_cast<std::size_t>(config->output_bytes));
  const float* const inputs[2] = {left, right};
  if (encode_channels(inputs, frame_out, config, channels, frame_counter) == RC_FAIL) return -1;
  return drained ? 1 : 0;
}

}  // namespace quartet
