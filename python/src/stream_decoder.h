// A decoder fed with coded bytes in pieces of any size: it decodes every whole
// frame, drops the codec's delay in front and stops at the source's length.
// A frame the library rejects, or a last frame cut short, is concealed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec_params.h"
#include "coded_file.h"

namespace quartet {

struct StreamDecoder {
  bool reference = false;  // decode as the library's exports do, bit for bit; else precisely
  void *handle = nullptr;
  CodedFormat format;
  uint64_t skip = 0;                    // delay samples still to drop
  uint64_t remaining = LENGTH_UNKNOWN;  // samples still to give; LENGTH_UNKNOWN: no end
  int32_t partial = 0;                  // bytes of an unfinished frame in `frame`
  uint64_t damaged = 0;
  bool truncated = false;
  int16_t pcm[MAX_CHANNELS * FRAME_SAMPLES] = {};
  uint8_t frame[MAX_FRAME_BYTES] = {};
};

// False with the cause in `why`; `format` needs channels, stereo mode, frame
// size, delay and source length.
bool start_stream_decoder(StreamDecoder &dec, const CodedFormat &format, std::string &why);
void stop_stream_decoder(StreamDecoder &dec);

// Appends the samples of every frame completed by `bytes` to `out`.
void decode_bytes(StreamDecoder &dec, const uint8_t *bytes, size_t count,
                  std::vector<int16_t> &out);
// A frame that never arrived: the decaying tail of the last one.
void decode_lost_frame(StreamDecoder &dec, std::vector<int16_t> &out);
// The end of the stream: an unfinished frame is concealed, and the stream is
// truncated when it ends before the source's length.
void finish_stream_decoder(StreamDecoder &dec, std::vector<int16_t> &out);

// "2 damaged frames concealed; the stream ends early", or empty.
std::string damage_text(const StreamDecoder &dec);

}  // namespace quartet
