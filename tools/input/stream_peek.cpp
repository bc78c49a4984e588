#include "stream_peek.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quartet {

namespace {

// A writer that sends its header in pieces is waited for a few seconds at most,
// looking again soon at first and then less often.
constexpr int PEEK_ATTEMPTS = 40;
constexpr useconds_t FIRST_PAUSE_US = 2000;
constexpr useconds_t LONGEST_PAUSE_US = 100000;

bool read_exactly(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t got = read(fd, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= size_t(got);
  }
  return true;
}

// tee() copies what the pipe holds into our own pipe, from which it is read.
bool peek_once(int fd, const int copy[2], std::vector<uint8_t>& head) {
  const ssize_t copied = tee(fd, copy[1], STREAM_PEEK_BYTES, 0);
  if (copied < 0) return false;
  head.resize(size_t(copied));
  return read_exactly(copy[0], head.data(), head.size());
}

// The writer has closed its end: what the pipe holds is all there will be.
bool writer_gone(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
}

}  // namespace

bool peek_stream(int fd, std::vector<uint8_t>& head, bool (*enough)(const uint8_t*, size_t)) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return false;
  int copy[2];
  if (pipe2(copy, O_CLOEXEC) != 0) return false;
  bool ok = false;
  useconds_t pause = FIRST_PAUSE_US;
  for (int attempt = 0; attempt < PEEK_ATTEMPTS; ++attempt) {
    ok = peek_once(fd, copy, head);
    if (!ok || head.empty() || head.size() == STREAM_PEEK_BYTES ||
        enough(head.data(), head.size()) || writer_gone(fd)) {
      break;
    }
    usleep(pause);
    pause = pause * 2 < LONGEST_PAUSE_US ? pause * 2 : LONGEST_PAUSE_US;
  }
  close(copy[0]);
  close(copy[1]);
  return ok;
}

bool skip_stream_bytes(int fd, uint64_t count) {
  uint8_t scratch[4096];
  while (count > 0) {
    const size_t step = count < sizeof scratch ? size_t(count) : sizeof scratch;
    if (!read_exactly(fd, scratch, step)) return false;
    count -= step;
  }
  return true;
}

}  // namespace quartet
