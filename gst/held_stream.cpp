/*
 * Presents the bytes held in a GstAdapter as a read-only FILE. Reads copy without flushing the
 * adapter, so positions count from its first held byte and seeking back works.
 */
#include "held_stream.h"

namespace quartet::gst {

namespace {

ssize_t read_held(void* cookie, char* data, size_t size) {
  auto* stream = static_cast<HeldStream*>(cookie);
  const gsize held = gst_adapter_available(stream->adapter);
  // A seek may have gone past the held bytes, where the unsigned subtraction would wrap.
  const gsize left = stream->position < held ? held - stream->position : 0;
  const gsize got = size < left ? size : left;
  // With 100 bytes held, a read of 20 at position 90 returns 10 and sets `starved`; nothing here
  // clears it.
  if (got < size) stream->starved = true;
  if (got > 0) gst_adapter_copy(stream->adapter, data, stream->position, got);
  stream->position += got;
  return ssize_t(got);
}

int seek_held(void* cookie, off64_t* offset, int whence) {
  auto* stream = static_cast<HeldStream*>(cookie);
  off64_t target = *offset;
  if (whence == SEEK_CUR)
    target += off64_t(stream->position);
  else if (whence != SEEK_SET)
    return -1;
  if (target < 0) return -1;
  stream->position = gsize(target);
  *offset = target;
  return 0;
}

}  // namespace

// The FILE keeps the address of `stream`, which must outlive it.
FILE* open_held_stream(HeldStream& stream) {
  cookie_io_functions_t io = {};
  io.read = read_held;
  io.seek = seek_held;
  FILE* file = fopencookie(&stream, "rb", io);
  // Unbuffered: the reader's position is the stream's, where the frames begin.
  if (file != nullptr) setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

}  // namespace quartet::gst
