// The caps of coded streams and coded files, and the timing of coded frames
// on a GStreamer timeline, shared by the plug-in's elements.
#pragma once

#include <gst/gst.h>

#include <cstdint>

#include "coded_file.h"
#include "stream_decoder.h"

namespace quartet::gst {

inline constexpr const char* CODED_MEDIA_TYPE = "audio/x-quartet";
inline constexpr const char* FILE_MEDIA_TYPE = "application/x-quartet";
using quartet::frame_span;
using quartet::FrameSpan;
using quartet::LENGTH_UNKNOWN;

struct StreamParams {
  int32_t channels = 0;
  int32_t kbps = 0;
  int32_t stereo_mode = 0;  // MODE_SEPARATE or MODE_JOINT
  int32_t frame_bytes = 0;
};

// audio/x-quartet with every rate, mode and channel count the codec has.
GstCaps* coded_template_caps();
// audio/x-raw as the codec takes and gives it: S16LE, 44100 Hz, 1 or 2 channels.
GstCaps* raw_template_caps();
GstCaps* file_template_caps();

// The element's two always-present pads, "sink" and "src"; takes both caps.
void add_pad_templates(GstElementClass* element_class, GstCaps* sink, GstCaps* src);

GstCaps* coded_caps(const StreamParams& params);
// False unless the caps name a complete stream the decoder can take.
bool parse_coded_caps(const GstCaps* caps, StreamParams& params);

// Sets the buffer's timestamp and duration from the span of its frame (see
// the kit's frame_span) and records the clipping for the decoder.
void stamp_frame(GstBuffer* buffer, const FrameSpan& span);

GstClockTime samples_to_time(uint64_t samples);

}  // namespace quartet::gst
