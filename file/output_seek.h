// Whether an output can have its header patched once the stream is written.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace quartet {

// Seekable and not opened for appending: an appended write lands at the end,
// whatever the position, so such an output is a stream.
inline bool can_patch_output(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && !(flags & O_APPEND) && lseek(fd, 0, SEEK_CUR) >= 0;
}

}  // namespace quartet
