/*
 * Replaces a descriptor that cannot seek with a temporary copy when the format at its head has to
 * be read with seeks. The head is peeked first; a seekable input, or a format that streams, keeps
 * its descriptor and costs no copy. After success both the caller's descriptor and its ownership
 * flag may have changed, so neither may be cached across the call.
 */
#include "pipe_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio_header.h"
#include "exit_codes.h"
#include "leading_chunks.h"
#include "stream_peek.h"

namespace quartet {

namespace {

// Also a WAV or AIFF whose audio starts beyond what a pipe lets us look at: a
// file's length bounds every chunk libsndfile reads before it.
bool needs_seeking(const uint8_t *magic, size_t n) {
  return (is_audio_container(magic, n) && !streams_through_pipe(magic, n)) ||
         check_leading_chunks(magic, n, INPUT_SIZE_UNKNOWN) == LeadingChunks::UNSEEN;
}

// If the peek ends with the chunks still UNSEEN, needs_seeking chooses the copy.
bool enough_to_decide(const uint8_t *head, size_t size) {
  return size >= AUDIO_HEADER_BYTES && check_leading_chunks(head, size, INPUT_SIZE_UNKNOWN) != LeadingChunks::UNSEEN;
}

int unnamed_temp_file(std::string &why) {
  const char *dir = std::getenv("TMPDIR");
  std::string name = std::string(dir && *dir ? dir : "/tmp") + "/quartet-input-XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    why = "cannot buffer standard input: " + std::string(std::strerror(errno));
    return -1;
  }
  // With the name gone at once, the space is freed when the descriptor closes, even if the process
  // is killed.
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
      // A write of zero bytes sets no errno, so it is reported as ENOSPC.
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
  std::vector<uint8_t> head;
  if (!peek_stream(fd, head, enough_to_decide) ||
      !needs_seeking(head.data(), head.size()))
    return EXIT_CODE_OK;
  const int spool = unnamed_temp_file(why);
  if (spool < 0) return EXIT_CODE_FAILED;
  if (!copy_all(fd, spool, why) || lseek(spool, 0, SEEK_SET) != 0) {
    if (why.empty()) why = "cannot buffer standard input: " + std::string(std::strerror(errno));
    close(spool);
    return EXIT_CODE_FAILED;
  }
  // A descriptor the caller did not own stays open; the spool always belongs to the caller.
  if (owned) close(fd);
  fd = spool;
  owned = true;
  return EXIT_CODE_OK;
}

}  // namespace quartet
