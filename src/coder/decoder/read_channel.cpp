#include "decoder/read_channel.h"

#include <algorithm>
#include <cstring>

#include "codec_config.h"
#include "decoder/channel_limits.h"
#include "decoder/parse_channel.h"
#include "result.h"

namespace quartet {

namespace {

// The parser works on a zero-padded copy, so that whatever a damaged channel
// says, every bit it reads is defined.
using ChannelCopy = uint8_t[CHANNEL_READ_BYTES];
static_assert(CHANNEL_READ_BYTES > MAX_FRAME_BYTES, "a whole frame fits the copy");

int32_t frame_length(const CodecConfig* config) {
  return std::clamp(config->frame_bytes, 0, MAX_FRAME_BYTES);
}

void copy_forward(const uint8_t* frame, int32_t start, int32_t end, ChannelCopy& copy) {
  const int32_t count = std::max(end - start, 0);
  if (count > 0) std::memcpy(copy, frame + start, static_cast<std::size_t>(count));
  std::memset(copy + count, 0, sizeof(ChannelCopy) - static_cast<std::size_t>(count));
}

// Channel 1 of a joint pair begins at the last byte that is not fill and runs
// towards the start of the frame. A frame that is fill throughout is damaged.
int32_t copy_reversed_behind_fill(const uint8_t* frame, int32_t length, ChannelCopy& copy) {
  int32_t first = length - 1;
  while (first >= 0 && frame[first] == FILL_BYTE) --first;
  if (first < 0) return RC_FAIL;
  const int32_t count = first + 1;
  for (int32_t i = 0; i < count; ++i) copy[i] = frame[first - i];
  std::memset(copy + count, 0, sizeof(ChannelCopy) - static_cast<std::size_t>(count));
  return 0;
}

}  // namespace

int32_t read_channel(const uint8_t* frame, ChannelState* record) {
  CodecConfig* config = record->config;
  const int32_t length = frame_length(config);
  ChannelCopy copy;
  if (record->joint_second) {
    if (copy_reversed_behind_fill(frame, length, copy) == RC_FAIL) return RC_FAIL;
  } else {
    copy_forward(frame, std::clamp(config->channel_offset, 0, length), length, copy);
  }
  const int32_t bits = parse_channel(record, copy);
  if (bits == RC_FAIL) return RC_FAIL;
  record->used_bytes = (bits + 7) / 8;
  config->channel_offset +=
      config->stereo_mode == MODE_JOINT ? record->used_bytes : record->channel_bytes;
  return bits;
}

}  // namespace quartet
