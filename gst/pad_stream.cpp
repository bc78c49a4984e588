/*
 * Backs a FILE with callbacks that turn its reads, writes and seeks into GStreamer pad traffic.
 * The PadStream is the cookie they share: its position moves with each successful transfer, and
 * flow keeps the pad's last result, which a plain I/O error would lose.
 */
#include "pad_stream.h"

#include <cstring>

namespace quartet::gst {

namespace {

ssize_t push_bytes(void* cookie, const char* data, size_t size) {
  auto* stream = static_cast<PadStream*>(cookie);
  // Seeks only mark the segment; it goes out here, ahead of the first buffer it places. After 5000
  // bytes, a seek to 0 and a 16-byte write push a segment starting at 0, then a buffer spanning 0
  // to 16.
  if (stream->segment_pending) {
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_BYTES);
    segment.start = guint64(stream->position);
    segment.position = segment.start;
    gst_pad_push_event(stream->pad, gst_event_new_segment(&segment));
    stream->segment_pending = false;
  }
  GstBuffer* buffer = gst_buffer_new_memdup(data, size);
  GST_BUFFER_OFFSET(buffer) = guint64(stream->position);
  GST_BUFFER_OFFSET_END(buffer) = guint64(stream->position) + size;
  stream->flow = gst_pad_push(stream->pad, buffer);
  if (stream->flow != GST_FLOW_OK) return -1;
  stream->position += gint64(size);
  return ssize_t(size);
}

int seek_pushed(void* cookie, off64_t* offset, int whence) {
  auto* stream = static_cast<PadStream*>(cookie);
  // A tell, answered even when downstream cannot seek.
  if (whence == SEEK_CUR && *offset == 0) {
    *offset = stream->position;
    return 0;
  }
  if (!stream->seekable || whence != SEEK_SET || *offset < 0) return -1;
  if (*offset != stream->position) stream->segment_pending = true;
  stream->position = *offset;
  return 0;
}

ssize_t pull_bytes(void* cookie, char* data, size_t size) {
  auto* stream = static_cast<PadStream*>(cookie);
  GstBuffer* buffer = nullptr;
  stream->flow = gst_pad_pull_range(stream->pad, guint64(stream->position), guint(size), &buffer);
  // Zero is end of file to stdio, -1 an error.
  if (stream->flow == GST_FLOW_EOS) return 0;
  if (stream->flow != GST_FLOW_OK) return -1;
  const gsize got = gst_buffer_extract(buffer, 0, data, size);
  gst_buffer_unref(buffer);
  stream->position += gint64(got);
  return ssize_t(got);
}

int seek_pulled(void* cookie, off64_t* offset, int whence) {
  auto* stream = static_cast<PadStream*>(cookie);
  gint64 target = *offset;
  // From position 100, an offset of -20 gives 80; SEEK_END is refused.
  if (whence == SEEK_CUR)
    target += stream->position;
  else if (whence != SEEK_SET)
    return -1;
  if (target < 0) return -1;
  stream->position = target;
  *offset = target;
  return 0;
}

// The FILE keeps the address of the PadStream, which must therefore outlive it.
FILE* open_stream(PadStream& stream, const char* mode, cookie_io_functions_t io) {
  FILE* file = fopencookie(&stream, mode, io);
  if (file != nullptr) setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

}  // namespace

FILE* open_push_stream(PadStream& stream) {
  cookie_io_functions_t io = {};
  io.write = push_bytes;
  io.seek = seek_pushed;
  return open_stream(stream, "wb", io);
}

FILE* open_pull_stream(PadStream& stream) {
  cookie_io_functions_t io = {};
  io.read = pull_bytes;
  io.seek = seek_pulled;
  return open_stream(stream, "rb", io);
}

}  // namespace quartet::gst
