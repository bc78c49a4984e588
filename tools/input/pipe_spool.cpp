#include "pipe_spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio_header.h"
#include "container_scan.h"
#include "exit_codes.h"
#include "stream_peek.h"
#include "virtual_audio.h"

namespace quartet {

namespace {

// Samples that libsndfile reads from a pipe only up to its end: plain ones,
// and Ogg's. Its decoders of packed samples (ADPCM, G.72x, GSM...) make up
// silence past the end, up to whatever length the header claims.
bool plain_samples(int format) {
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG) return true;
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return true;
    default:
      return false;
  }
}

// Whether the samples of a stream end with the pipe; a header libsndfile
// cannot describe is left to it where it can seek. It is shown the header
// only (of a WAV or AIFF, up to the start of its audio), so that it reads no
// chunk the checks have not seen.
bool ends_with_the_pipe(const std::vector<uint8_t>& head, size_t audio_at) {
  constexpr size_t AUDIO_CHUNK_START = 16;  // the chunk's header and AIFF's offset fields
  const size_t shown = std::min(head.size(), audio_at + AUDIO_CHUNK_START);
  SF_INFO info{};
  return describe_audio_bytes(std::vector<uint8_t>(head.begin(), head.begin() + long(shown)),
                              info) &&
         plain_samples(info.format);
}

// Also a WAV or AIFF whose audio starts beyond what a pipe lets us look at: a
// file's length bounds every chunk libsndfile reads before it; and packed
// samples, whose real end only a file tells.
bool needs_seeking(const std::vector<uint8_t>& head) {
  const uint8_t* magic = head.data();
  const size_t n = head.size();
  if (is_audio_container(magic, n) && !streams_through_pipe(magic, n)) return true;
  const ContainerScan scan = scan_stream_head(magic, n);
  switch (scan.leading) {
    case LeadingChunks::UNSEEN:
      return true;
    case LeadingChunks::HOSTILE:
      return false;  // refused when opened
    case LeadingChunks::SOUND:
      return streams_through_pipe(magic, n) && !ends_with_the_pipe(head, size_t(scan.audio_at));
  }
  return false;
}

bool enough_to_decide(const uint8_t* head, size_t size) {
  return size >= AUDIO_HEADER_BYTES &&
         scan_stream_head(head, size).leading != LeadingChunks::UNSEEN;
}

int unnamed_temp_file(std::string& why) {
  const char* dir = std::getenv("TMPDIR");
  std::string name = std::string(dir && *dir ? dir : "/tmp") + "/quartet-input-XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    why = "cannot buffer standard input: " + std::string(std::strerror(errno));
    return -1;
  }
  unlink(name.c_str());
  return fd;
}

bool copy_all(int from, int to, std::string& why) {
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
        why =
            "cannot buffer standard input: " + std::string(std::strerror(put < 0 ? errno : ENOSPC));
        return false;
      }
      done += put;
    }
  }
}

}  // namespace

int spool_if_unseekable_format(int& fd, bool& owned, std::string& why) {
  if (lseek(fd, 0, SEEK_CUR) >= 0) return EXIT_CODE_OK;
  std::vector<uint8_t> head;
  if (!peek_stream(fd, head, enough_to_decide) || !needs_seeking(head)) return EXIT_CODE_OK;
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
