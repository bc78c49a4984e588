#include "pipe_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <thread>

#include "exit_codes.h"

namespace quartet {

namespace {

constexpr size_t MAGIC_BYTES = 20;

bool needs_seeking(const uint8_t *magic, size_t n) {
  static const char FLAC[] = "fLaC";
  static const char VOC[] = "Creative Voice File";
  return (n >= 4 && std::memcmp(magic, FLAC, 4) == 0) || (n >= 19 && std::memcmp(magic, VOC, 19) == 0);
}

// Copies the first bytes of the pipe without taking them from it; 0 when
// `fd` is no pipe. A writer that has sent only a few bytes yet gets a moment.
size_t peek_pipe(int fd, uint8_t *magic) {
  int copy[2];
  if (pipe2(copy, O_CLOEXEC) != 0) return 0;
  ssize_t got = 0;
  for (int attempt = 0; attempt < 50; ++attempt) {
    got = tee(fd, copy[1], MAGIC_BYTES, 0);
    if (got <= 0 || size_t(got) == MAGIC_BYTES) break;
    char drain[MAGIC_BYTES];
    if (read(copy[0], drain, size_t(got)) != got) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const ssize_t kept = got > 0 ? read(copy[0], magic, size_t(got)) : 0;
  close(copy[0]);
  close(copy[1]);
  return kept > 0 ? size_t(kept) : 0;
}

int unnamed_temp_file(std::string &why) {
  const char *dir = std::getenv("TMPDIR");
  std::string name = std::string(dir && *dir ? dir : "/tmp") + "/quartet-input-XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    why = "cannot buffer standard input: " + std::string(std::strerror(errno));
    return -1;
  }
  unlink(name.c_str());
  return fd;
}

bool copy_all(int from, int to, std::string &why) {
  char block[1 << 16];
  for (;;) {
    const ssize_t got = read(from, block, sizeof block);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      why = "read error: " + std::string(std::strerror(errno));
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(to, block + done, size_t(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        why = "cannot buffer standard input: " + std::string(std::strerror(put < 0 ? errno : ENOSPC));
        return false;
      }
      done += put;
    }
  }
}

}  // namespace

int spool_if_unseekable_format(int &fd, bool &owned, std::string &why) {
  if (lseek(fd, 0, SEEK_CUR) >= 0) return EXIT_CODE_OK;
  uint8_t magic[MAGIC_BYTES];
  if (!needs_seeking(magic, peek_pipe(fd, magic))) return EXIT_CODE_OK;
  const int spool = unnamed_temp_file(why);
  if (spool < 0) return EXIT_CODE_FAILED;
  if (!copy_all(fd, spool, why) || lseek(spool, 0, SEEK_SET) != 0) {
    if (why.empty()) why = "cannot buffer standard input: " + std::string(std::strerror(errno));
    close(spool);
    return EXIT_CODE_FAILED;
  }
  if (owned) close(fd);
  fd = spool;
  owned = true;
  return EXIT_CODE_OK;
}

}  // namespace quartet
