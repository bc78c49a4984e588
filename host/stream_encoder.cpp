/*
 * Opens an encoder together with the input tail that fills what the source leaves empty in a
 * block, and codes one block per call. Both counters advance in encode_block, and frames_to_flush
 * compares them to tell how many calls without source samples must follow.
 */
#include "stream_encoder.h"

#include <new>

#include "api/encoder_setup.h"
#include "api/input_tail.h"
#include "messages.h"
#include "quartet.h"

namespace quartet {

bool start_stream_encoder(StreamEncoder& enc, int32_t channels, const EncodeOptions& options,
                          std::string& why) {
  // Must precede the reset below, which would otherwise drop the old handle and tail unreleased.
  stop_stream_encoder(enc);
  enc = StreamEncoder{};
  enc.channels = channels;
  enc.frame_bytes = options.frame_bytes;
  // Once per stream, for the history the continuation is fitted to.
  enc.tail = new (std::nothrow) InputTail;
  if (!enc.tail) {
    why = "out of memory";
    return false;
  }
  int32_t rc = OpenEncoder(&enc.handle);
  if (rc == QUARTET_OK)
    rc = init_encoder_with_strategy(enc.handle, channels * FRAME_SAMPLES, channels,
                                    options.stereo_mode, options.frame_bytes * 8, SAMPLE_RATE,
                                    options.strategy);
  if (rc == QUARTET_OK) {
    enc.stereo_mode = encoder_stereo_mode(enc.handle);
    start_input_tail(enc.tail, channels, options.strategy);
    return true;
  }
  why = encoder_refused_text(rc);
  stop_stream_encoder(enc);
  return false;
}

void stop_stream_encoder(StreamEncoder& enc) {
  if (enc.handle) {
    mqFreeEncoder(enc.handle);
    CloseEncoder(enc.handle);
    enc.handle = nullptr;
  }
  delete enc.tail;
  enc.tail = nullptr;
}

void encode_block(StreamEncoder& enc, int32_t frames) {
  take_block(enc.tail, enc.block, frames);
  enc.source_frames += uint64_t(frames);
  mqEncode(enc.handle, enc.block, enc.frame);
  ++enc.frames_out;
}

// For 1000 source samples, (1000 + 2189 + 1023) / 1024 gives 4 frames; after the one source call,
// 3 remain. The comparison keeps the unsigned subtraction from wrapping.
uint64_t frames_to_flush(const StreamEncoder& enc) {
  const uint64_t needed = quartet_frames_for_samples(enc.source_frames);
  return needed > enc.frames_out ? needed - enc.frames_out : 0;
}

}  // namespace quartet
