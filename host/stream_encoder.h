// How a host drives the encoder, once for every front end: the encoder
// opened with its strategy, the source taken in calls of 1024 sample frames
// per channel, the last call and those after the source's end filled with
// what follows it (see the core's input tail), and as many calls after the
// end as the decoder's output needs to pass it.
#pragma once

#include <cstdint>
#include <string>

#include "codec_params.h"
#include "options.h"

namespace quartet {

struct InputTail;  // the core's, behind the kit

struct StreamEncoder {
  void* handle = nullptr;
  InputTail* tail = nullptr;
  int32_t channels = 0;
  int32_t frame_bytes = 0;
  int32_t stereo_mode = 0;  // the mode actually coded: a decoder must be told it
  int32_t pending = 0;      // sample frames waiting in `block` (encode_samples)
  uint64_t source_frames = 0;
  uint64_t frames_out = 0;
  bool finished = false;
  // A call's samples, interleaved; the caller fills them or encode_samples does.
  int16_t block[MAX_CHANNELS * FRAME_SAMPLES] = {};
  uint8_t frame[MAX_FRAME_BYTES] = {};  // the last frame coded
};

// False with the library's refusal (or a failed allocation) in `why`.
bool start_stream_encoder(StreamEncoder& enc, int32_t channels, const EncodeOptions& options,
                          std::string& why);
// Releases everything, whatever state the encoder is in.
void stop_stream_encoder(StreamEncoder& enc);

// Codes `enc.block`, of which the first `frames` sample frames are source
// (FRAME_SAMPLES, fewer in the source's last call, 0 after it), into
// `enc.frame`.
void encode_block(StreamEncoder& enc, int32_t frames);

// The calls still needed after the source's end for the decoder's output to pass it.
uint64_t frames_to_flush(const StreamEncoder& enc);

inline int16_t pcm16_sample(int16_t sample) { return sample; }
inline int16_t pcm16_sample(float sample) { return pcm16_from_float(sample); }

// Takes `count` interleaved sample frames (int16, or floats of full scale
// ±1.0) in pieces of any size; `emit(frame)` stores each frame coded and
// returns false when it cannot.
template <typename Sample, typename Emit>
bool encode_samples(StreamEncoder& enc, const Sample* pcm, uint64_t count, Emit&& emit) {
  const size_t channels = size_t(enc.channels);
  while (count > 0) {
    const uint64_t room = uint64_t(FRAME_SAMPLES - enc.pending);
    const size_t step = size_t(count < room ? count : room);
    int16_t* to = enc.block + size_t(enc.pending) * channels;
    for (size_t i = 0; i < step * channels; ++i) to[i] = pcm16_sample(pcm[i]);
    pcm += step * channels;
    count -= step;
    enc.pending += int32_t(step);
    if (enc.pending < FRAME_SAMPLES) continue;
    encode_block(enc, FRAME_SAMPLES);
    enc.pending = 0;
    if (!emit(static_cast<const uint8_t*>(enc.frame))) return false;
  }
  return true;
}

// The end of the source: what waits is coded, then the calls after the end.
template <typename Emit>
bool finish_stream(StreamEncoder& enc, Emit&& emit) {
  enc.finished = true;
  if (enc.pending > 0) {
    encode_block(enc, enc.pending);
    enc.pending = 0;
    if (!emit(static_cast<const uint8_t*>(enc.frame))) return false;
  }
  while (frames_to_flush(enc) > 0) {
    encode_block(enc, 0);
    if (!emit(static_cast<const uint8_t*>(enc.frame))) return false;
  }
  return true;
}

}  // namespace quartet
