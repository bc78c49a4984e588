// The reference strategy: level-based allocation, the transient detector and
// the joint-stereo choice as the exported encoder has always made them.
#include "dsp/joint_stereo.h"
#include "encoder/bit_count.h"
#include "encoder/encode_channels.h"
#include "encoder/encoder_channel.h"
#include "encoder/frame_writer.h"
#include "encoder/reference/bit_allocation.h"
#include "encoder/reference/transient_detection.h"
#include "encoder/strategy.h"
#include "result.h"

namespace quartet {

namespace {

// Channels of at most this many bytes (the joint second channel at the two
// lowest rates) carry a minimal frame rather than an allocation, which would
// code next to nothing in so few bits. The reference encoder's own limit,
// kept for its frames; how it was chosen is not recorded.
constexpr int32_t MINIMAL_FRAME_BYTES = 20;

int32_t rate_default_mode(int32_t key, int32_t) { return quartet_default_stereo_mode(key); }
int32_t no_state(CodecConfig*) { return 0; }
void no_state_to_free(CodecConfig*) {}
void no_observation(CodecConfig*, const float* const[2]) {}

void choose_reference_joint(CodecConfig* config, const float* const blocks0[4],
                            const float* const blocks1[4]) {
  choose_joint_stereo(config->channel[0], config->channel[1], blocks0, blocks1,
                      &config->encoder_channels[1]->next_joint);
}

int32_t detect_reference_transients(CodecConfig* config, int32_t channel,
                                    const float* const bands[4], const GainBand* prev,
                                    GainBand* cur) {
  EncoderChannel* e = config->encoder_channels[channel];
  return detect_transients(bands, prev, e->prev_block_peak, cur, e->block_peak);
}

int32_t code_reference_channel(CodecConfig* config, int32_t ch, float* spectrum, uint8_t* frame) {
  ChannelState* r = config->channel[ch];
  EncoderChannel* e = config->encoder_channels[ch];
  int32_t bits;
  if (e->budget_bytes <= MINIMAL_FRAME_BYTES) {
    build_minimal_frame(r);
    bits = count_frame_bits(r);
  } else {
    bits = allocate_bits(spectrum, e, r);
  }
  if (bits == RC_FAIL || emit_channel(r, bits, frame) == RC_FAIL) return RC_FAIL;
  e->spent_bits += r->used_bytes * 8;
  return e->spent_bits > e->budget_bits ? RC_FAIL : 0;
}

int32_t code_reference_channels(CodecConfig* config, float* const spectra[2], uint8_t* frame) {
  for (int32_t ch = 0; ch < config->num_channels; ++ch) {
    if (code_reference_channel(config, ch, spectra[ch], frame) == RC_FAIL) return RC_FAIL;
  }
  return 0;
}

}  // namespace

const EncoderStrategy REFERENCE_STRATEGY = {
    "reference",
    rate_default_mode,
    no_state,
    no_state_to_free,
    no_observation,
    choose_reference_joint,
    detect_reference_transients,
    code_reference_channels,
};

}  // namespace quartet
