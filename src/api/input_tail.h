// What a front end feeds the encoder after the input's last sample. The
// decoder's output is cut at the input's end, so this is never heard, but the
// encoder codes it together with the input's last samples: silence there
// reads as a sudden stop, whose click and decay take the bits and the
// precision the last real samples need. The perceptual encoder is given a
// continuation of the signal that fades out instead; the reference encoder
// keeps the silence its frames have always had.
#pragma once

#include <cstdint>

#include "quartet.h"

namespace quartet {

// Samples of history the continuation is fitted to, per channel.
inline constexpr int32_t TAIL_HISTORY = 2048;
inline constexpr int32_t TAIL_ORDER = 32;

struct InputTail {
  int32_t channels;
  bool continues;  // false: silence follows the end
  int32_t recent_frames;
  int16_t recent[QUARTET_MAX_CHANNELS * TAIL_HISTORY];  // the input's last frames, newest last
  // The continuation, once the end is reached.
  bool started;
  int32_t made;  // frames handed out
  double predictor[QUARTET_MAX_CHANNELS][TAIL_ORDER + 1];
  double past[QUARTET_MAX_CHANNELS][TAIL_ORDER];  // newest first
  double limit[QUARTET_MAX_CHANNELS];
};

// For an encoder of the given strategy (ENCODER_REFERENCE, ENCODER_PERCEPTUAL).
void start_input_tail(InputTail* tail, int32_t channels, int32_t strategy);

// Notes `frames` interleaved frames of input, in order.
void keep_input(InputTail* tail, const int16_t* pcm, int64_t frames);

// Writes the next `frames` interleaved frames of what follows the input's end.
void fill_after_end(InputTail* tail, int16_t* out, int64_t frames);

// An encoder call's block of QUARTET_FRAME_SAMPLES frames whose first
// `frames` are input (0 after the end): notes them and fills the rest with
// what follows the end.
void take_block(InputTail* tail, int16_t* block, int64_t frames);

}  // namespace quartet
