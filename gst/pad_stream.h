// Standard I/O streams over GStreamer pads, so that the coded-file reader and
// writer serve the muxer and the demuxer as they serve the tool: a written
// stream pushes its bytes downstream (a seek becomes a byte segment, which a
// file sink follows), a read stream pulls them from upstream.
#pragma once

#include <gst/gst.h>

#include <cstdio>

namespace quartet::gst {

struct PadStream {
  GstPad* pad = nullptr;
  gint64 position = 0;
  bool seekable = false;             // writer: downstream follows byte segments
  bool segment_pending = false;      // writer: a seek waits to be announced
  GstFlowReturn flow = GST_FLOW_OK;  // the last push or pull
};

// The stream owns nothing but the FILE; the pad must outlive it. Unbuffered,
// so that every write is pushed in order.
FILE* open_push_stream(PadStream& stream);
FILE* open_pull_stream(PadStream& stream);

}  // namespace quartet::gst
