// A standard I/O stream over the bytes that a push-mode element holds, so
// that the coded-file reader parses a header that arrives in pieces: a read
// past the held bytes reports the end and marks the stream starved (more may
// come, and the parse is tried again then).
#pragma once

#include <gst/base/gstadapter.h>

#include <cstdio>

namespace quartet::gst {

struct HeldStream {
  GstAdapter* adapter = nullptr;
  gsize position = 0;  // from the adapter's first byte
  bool starved = false;
};

// Read-only and seekable within and past the held bytes; the adapter must
// outlive the stream and is not changed by it.
FILE* open_held_stream(HeldStream& stream);

}  // namespace quartet::gst
