// How a host drives the decoder, once for every front end: the decoder
// opened with the precise or the reference merge; a frame the library
// rejects, one of the wrong size and one that never arrived concealed by the
// decaying tail of the frames before; and of the decoded samples, the codec's
// delay dropped in front and what follows the source's length cut off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec_params.h"
#include "coded_file.h"

namespace quartet {

// Where frame `index` of a stream lands on the source's timeline: its decoder
// output begins `delay` samples before the source position 1024 x index; the
// part before the source's start and after its end (when known) is clipped.
struct FrameSpan {
  uint64_t first = 0;       // source position of the first kept sample
  uint32_t clip_start = 0;  // decoded samples to drop in front
  uint32_t clip_end = 0;    // and behind
  uint32_t kept = 0;
};
FrameSpan frame_span(uint64_t index, uint32_t delay, uint64_t source_frames);

struct FrameDecoder {
  void* handle = nullptr;
  int32_t channels = 0;
  int32_t frame_bytes = 0;
  int16_t pcm[MAX_CHANNELS * FRAME_SAMPLES] = {};  // the last frame decoded
};

// `reference`: decode as the library's exports do, bit for bit; else with the
// precise merge. False with the library's refusal in `why`.
bool start_frame_decoder(FrameDecoder& dec, int32_t channels, int32_t stereo_mode,
                         int32_t frame_bytes, bool reference, std::string& why);
void stop_frame_decoder(FrameDecoder& dec);

// Decodes a frame of `size` bytes into dec.pcm; false when it was concealed
// instead: a frame the library rejects, one of another size than the
// stream's, or none (null: lost).
bool decode_frame(FrameDecoder& dec, const uint8_t* frame, size_t size);

// A whole stream: frames decoded in order and cut to the source.
struct StreamDecoder {
  FrameDecoder frames;
  CodedFormat format;
  uint64_t index = 0;    // frames decoded
  uint64_t given = 0;    // source samples given
  uint64_t damaged = 0;  // frames that arrived damaged or cut short, concealed
  bool truncated = false;
  int32_t partial = 0;  // bytes of an unfinished frame in `frame` (decode_bytes)
  uint8_t frame[MAX_FRAME_BYTES] = {};
};

// `format` needs channels, stereo mode, frame size, delay and source length.
bool start_stream_decoder(StreamDecoder& dec, const CodedFormat& format, bool reference,
                          std::string& why);
void stop_stream_decoder(StreamDecoder& dec);

// The source's samples in a decoded frame.
struct KeptSamples {
  const int16_t* pcm = nullptr;  // interleaved
  uint64_t frames = 0;
  bool concealed = false;
};

// Decodes the stream's next frame as decode_frame does; null: one that never arrived.
KeptSamples decode_stream_frame(StreamDecoder& dec, const uint8_t* frame, size_t size);

// True once the source's length is given (never when it is unknown).
bool source_complete(const StreamDecoder& dec);

// Coded bytes in pieces of any size: the samples of every frame they
// complete go to `out`; frames past the source's length are not decoded.
void decode_bytes(StreamDecoder& dec, const uint8_t* bytes, size_t count,
                  std::vector<int16_t>& out);
// A frame that never arrived.
void decode_lost_frame(StreamDecoder& dec, std::vector<int16_t>& out);
// The end of the stream: an unfinished frame is concealed, and the stream is
// truncated when it ends before the source's length.
void finish_stream_decoder(StreamDecoder& dec, std::vector<int16_t>& out);

// "2 damaged frames concealed; the stream ends early", or empty.
std::string damage_text(const StreamDecoder& dec);

}  // namespace quartet
