/*
 * Opens and closes the library encoder behind a StreamEncoder; the header's templates feed it in
 * between. A failed start cleans up after itself.
 */
#include "stream_encoder.h"

#include "api/encoder_setup.h"
#include "messages.h"
#include "quartet.h"

namespace quartet {

bool start_stream_encoder(StreamEncoder &enc, int32_t channels, const EncodeOptions &options,
                          std::string &why) {
  enc.channels = channels;
  enc.frame_bytes = options.frame_bytes;
  int32_t rc = OpenEncoder(&enc.handle);
  if (rc == QUARTET_OK)
    rc = init_encoder_with_strategy(enc.handle, channels * FRAME_SAMPLES, channels,
                                    options.stereo_mode, options.frame_bytes * 8, SAMPLE_RATE,
                                    options.strategy);
  if (rc == QUARTET_OK) {
    // Read back from the encoder, because the mode it codes can differ from the one requested.
    enc.stereo_mode = encoder_stereo_mode(enc.handle);
    start_input_tail(&enc.tail, channels, options.strategy);
    return true;
  }
  why = "the encoder refused to start (" + result_code_text(rc) + ")";
  stop_stream_encoder(enc);
  return false;
}

void stop_stream_encoder(StreamEncoder &enc) {
  // Makes a repeated stop, or one after a failed open, do nothing.
  if (!enc.handle) return;
  mqFreeEncoder(enc.handle);
  CloseEncoder(enc.handle);
  enc.handle = nullptr;
}

}  // namespace quartet
