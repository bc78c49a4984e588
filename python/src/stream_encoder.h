// An encoder fed with any number of sample frames at a time: it gathers them
// into blocks of 1024 per channel and hands out each coded frame as it is made.
#pragma once

#include <cstdint>
#include <string>

#include "api/input_tail.h"
#include "codec_params.h"
#include "options.h"
#include "quartet.h"

namespace quartet {

struct StreamEncoder {
  void *handle = nullptr;
  int32_t channels = 0;
  int32_t frame_bytes = 0;
  int32_t stereo_mode = 0;  // the mode actually coded: a decoder must be told it
  int32_t pending = 0;      // sample frames waiting in `block`
  uint64_t source_frames = 0;
  uint64_t frames_out = 0;
  bool finished = false;
  int16_t block[MAX_CHANNELS * FRAME_SAMPLES] = {};
  uint8_t frame[MAX_FRAME_BYTES] = {};
  InputTail tail = {};
};

// False with the library's refusal in `why`.
bool start_stream_encoder(StreamEncoder &enc, int32_t channels, const EncodeOptions &options,
                          std::string &why);
void stop_stream_encoder(StreamEncoder &enc);

inline int16_t pcm16_sample(int16_t sample) { return sample; }
inline int16_t pcm16_sample(float sample) { return pcm16_from_float(sample); }

// Codes one block; `emit(frame)` stores the frame and returns false when it cannot.
template <typename Emit>
bool encode_block(StreamEncoder &enc, Emit &&emit) {
  mqEncode(enc.handle, enc.block, enc.frame);
  enc.pending = 0;
  ++enc.frames_out;
  return emit(static_cast<const uint8_t *>(enc.frame));
}

// Takes `count` interleaved sample frames (int16, or floats of full scale ±1.0).
template <typename Sample, typename Emit>
bool encode_samples(StreamEncoder &enc, const Sample *pcm, uint64_t count, Emit &&emit) {
  const size_t channels = size_t(enc.channels);
  while (count > 0) {
    const uint64_t room = uint64_t(FRAME_SAMPLES - enc.pending);
    const size_t step = size_t(count < room ? count : room);
    int16_t *to = enc.block + size_t(enc.pending) * channels;
    for (size_t i = 0; i < step * channels; ++i) to[i] = pcm16_sample(pcm[i]);
    pcm += step * channels;
    count -= step;
    enc.pending += int32_t(step);
    enc.source_frames += step;
    if (enc.pending < FRAME_SAMPLES) continue;
    take_block(&enc.tail, enc.block, FRAME_SAMPLES);
    if (!encode_block(enc, emit)) return false;
  }
  return true;
}

// Fills the last block with what follows the source's end (see input_tail.h)
// and codes more of it until the decoder's output has passed the end.
template <typename Emit>
bool finish_stream(StreamEncoder &enc, Emit &&emit) {
  enc.finished = true;
  const uint64_t needed = quartet_frames_for_samples(enc.source_frames);
  if (enc.pending > 0) {
    take_block(&enc.tail, enc.block, enc.pending);
    if (!encode_block(enc, emit)) return false;
  }
  while (enc.frames_out < needed) {
    take_block(&enc.tail, enc.block, 0);
    if (!encode_block(enc, emit)) return false;
  }
  return true;
}

}  // namespace quartet
