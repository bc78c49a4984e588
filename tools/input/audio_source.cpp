#include "audio_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio_header.h"
#include "coded_file.h"
#include "declared_length.h"
#include "leading_chunks.h"
#include "read_at.h"
#include "stream_peek.h"
#include "trailing_chunks.h"
#include "virtual_audio.h"

namespace quartet {

namespace {

// Bytes per sample of the formats that can be read as raw samples; 0 for others.
uint32_t raw_sample_bytes(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return 1;
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

bool is_wave(const SF_INFO &info) { return (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV; }

bool readable_raw(const SF_INFO &info) {
  return is_wave(info) && raw_sample_bytes(info.format) > 0;
}

// The bytes of samples from `data_offset` to the end of the file, less the
// chunks that follow them there; -1 when the file cannot be read.
sf_count_t samples_length(int fd, uint64_t data_offset, uint32_t align) {
  struct stat file;
  if (fstat(fd, &file) != 0 || uint64_t(file.st_size) < data_offset) return -1;
  const uint64_t length = uint64_t(file.st_size) - data_offset;
  const size_t window = size_t(std::min<uint64_t>(length, TRAILER_WINDOW));
  std::vector<uint8_t> end(window);
  if (!read_at(fd, off_t(data_offset + length - window), end.data(), window)) return -1;
  const uint64_t before = length - window;
  return sf_count_t(before + trailing_chunks_start(end.data(), window, before, align));
}

// The samples from `data_offset` (a file) or the current position (a pipe) to
// the end of the input, as `info` describes them.
bool open_raw(AudioSource &source, const SF_INFO &info, uint64_t data_offset) {
  SF_INFO raw{};
  raw.samplerate = info.samplerate;
  raw.channels = info.channels;
  const int endian = info.format & SF_FORMAT_ENDMASK;
  raw.format =
      SF_FORMAT_RAW | (info.format & SF_FORMAT_SUBMASK) | (endian ? endian : SF_ENDIAN_LITTLE);
  const uint32_t align = raw_sample_bytes(info.format) * uint32_t(info.channels);
  if (info.seekable) {
    source.tail =
        FileTail{source.fd, off_t(data_offset), 0, samples_length(source.fd, data_offset, align)};
    source.file = open_file_tail(source.tail, raw);
  } else {
    source.held = HeldStream{source.fd, align};
    source.file = open_held_stream(source.held, raw);
  }
  if (!source.file) return false;
  source.info = info;
  source.info.seekable = raw.seekable;
  return true;
}

// Enough of a stream to decide: the data chunk of a WAV, or anything else.
bool header_seen(const uint8_t *bytes, size_t size) {
  return size >= AUDIO_HEADER_BYTES &&
         (std::memcmp(bytes, "RIFF", 4) != 0 || read_declared_length(bytes, size).found);
}

// libsndfile takes a stream without a known header for bare MPEG frames and
// misreads it, so only a header it reads through a pipe goes to it, and only
// with chunks of a sane size before the audio; a stream that cannot be looked
// at first (not a pipe) is refused as well.
bool known_stream_start(int fd, std::vector<uint8_t> &head) {
  return peek_stream(fd, head, header_seen) && streams_through_pipe(head.data(), head.size()) &&
         check_leading_chunks(head.data(), head.size(), INPUT_SIZE_UNKNOWN) !=
             LeadingChunks::HOSTILE;
}

// A file whose chunks claim more than the bound or the file. Where tags after
// the audio are cut off, `cut_list_at` is where they start.
bool hostile_file_start(int fd, uint64_t &cut_list_at) {
  struct stat file;
  cut_list_at = UINT64_MAX;
  return fstat(fd, &file) == 0 && S_ISREG(file.st_mode) &&
         hostile_file_chunks(fd, uint64_t(file.st_size), cut_list_at);
}

// libsndfile sees the file up to the cut-off tags, so that they cost the tags
// and not the audio.
SNDFILE *open_before_cut_tags(AudioSource &source, uint64_t cut_list_at) {
  source.tail = FileTail{source.fd, 0, 0, sf_count_t(cut_list_at)};
  source.tags_cut_off = true;
  return open_file_tail(source.tail, source.info);
}

// A stream whose first bytes declare a placeholder size: libsndfile would stop
// at the placeholder (and read beyond it), so the header is consumed here and
// the samples go to libsndfile as raw data. False when that does not apply.
bool open_streamed_placeholder(AudioSource &source, const std::vector<uint8_t> &head) {
  const DeclaredLength declared = read_declared_length(head.data(), head.size());
  if (!declared.placeholder) return false;
  SF_INFO info{};
  if (!describe_audio_bytes(head, info) || !readable_raw(info)) return false;
  info.seekable = SF_FALSE;
  return skip_stream_bytes(source.fd, declared.data_offset) && open_raw(source, info, 0);
}

// A file: its header read again here, since libsndfile trims the declared
// length to the file and stops at a placeholder.
bool learn_length_of_file(AudioSource &source) {
  uint8_t head[STREAM_PEEK_BYTES];
  const ssize_t got = pread(source.fd, head, sizeof head, 0);
  const DeclaredLength declared = read_declared_length(head, got > 0 ? size_t(got) : 0);
  if (declared.placeholder && readable_raw(source.info)) {
    const SF_INFO info = source.info;
    sf_close(source.file);
    source.file = nullptr;
    return open_raw(source, info, declared.data_offset);
  }
  source.frames = uint64_t(source.info.frames);
  source.declared_frames = declared.found ? declared.frames : source.frames;
  // Nothing to read, so no read finds the end: it is here.
  if (source.frames == 0) {
    source.ended = true;
    source.ended_early = source.declared_frames > 0;
  }
  return true;
}

// A stream: libsndfile takes the header's length as it stands.
void learn_length_of_stream(AudioSource &source) {
  const SF_INFO &info = source.info;
  const uint32_t align = raw_sample_bytes(info.format) * uint32_t(info.channels);
  const uint64_t claimed_bytes = uint64_t(info.frames) * align;
  if (is_wave(info) ? is_placeholder_size(claimed_bytes, align) : claimed_bytes >= PLACEHOLDER_SOX)
    return;
  source.frames = uint64_t(info.frames);
  source.declared_frames = source.frames;
}

}  // namespace

bool open_audio_source(AudioSource &source, int fd, bool owns_fd) {
  source = AudioSource{};
  source.fd = fd;
  source.owns_fd = owns_fd;
  source.frames = LENGTH_UNKNOWN;
  source.declared_frames = LENGTH_UNKNOWN;
  std::vector<uint8_t> head;
  const bool stream = lseek(fd, 0, SEEK_CUR) < 0;
  uint64_t cut_list_at = UINT64_MAX;
  if (stream ? !known_stream_start(fd, head) : hostile_file_start(fd, cut_list_at)) {
    close_audio_source(source);
    return false;
  }
  if (stream && open_streamed_placeholder(source, head)) return true;
  struct stat file;
  const bool cut = !stream && fstat(fd, &file) == 0 && cut_list_at < uint64_t(file.st_size);
  source.file = cut ? open_before_cut_tags(source, cut_list_at)
                    : sf_open_fd(fd, SFM_READ, &source.info, SF_FALSE);
  bool ok = source.file != nullptr;
  if (ok && source.info.frames >= 0 && source.info.frames < SF_COUNT_MAX) {
    if (source.info.seekable)
      ok = learn_length_of_file(source);
    else
      learn_length_of_stream(source);
  }
  if (!ok) close_audio_source(source);
  return ok;
}

bool open_headerless_source(AudioSource &source, int fd, bool owns_fd, int32_t rate,
                            int32_t channels) {
  source = AudioSource{};
  source.fd = fd;
  source.owns_fd = owns_fd;
  source.info.samplerate = rate;
  source.info.channels = channels;
  source.info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
  source.raw_frame_bytes = 2 * uint32_t(channels);
  const off_t start = lseek(fd, 0, SEEK_CUR);
  struct stat file;
  if (start < 0 || fstat(fd, &file) != 0) {
    // A pipe, read through a count of its bytes: libsndfile drops a part frame unsaid.
    source.held = HeldStream{fd, 0};
    source.file = open_held_stream(source.held, source.info);
    source.info.seekable = SF_FALSE;
  } else {
    source.file = sf_open_fd(fd, SFM_READ, &source.info, SF_FALSE);
  }
  if (!source.file) {
    close_audio_source(source);
    return false;
  }
  // From a file libsndfile knows the length; from a pipe there is none.
  const bool length_known =
      source.info.seekable && source.info.frames >= 0 && source.info.frames < SF_COUNT_MAX;
  source.frames = length_known ? uint64_t(source.info.frames) : LENGTH_UNKNOWN;
  source.declared_frames = source.frames;
  if (length_known && file.st_size >= start)
    source.cut_frame_bytes = uint32_t(uint64_t(file.st_size - start) % source.raw_frame_bytes);
  return true;
}

int64_t read_source(AudioSource &source, float *out, int64_t frames) {
  int64_t given = 0;
  while (given < frames && !source.ended) {
    const sf_count_t got =
        sf_readf_float(source.file, out + given * source.info.channels, frames - given);
    if (got < 0 || sf_error(source.file) != SF_ERR_NO_ERROR || source.held.failed) return -1;
    given += got;
    source.frames_read += uint64_t(got);
    // libsndfile gives no more than the length it found.
    if (got > 0 && source.frames_read < source.frames) continue;
    source.ended = true;
    if (source.raw_frame_bytes > 0 && source.held.fd >= 0)
      source.cut_frame_bytes = uint32_t(uint64_t(source.held.position) % source.raw_frame_bytes);
    source.ended_early =
        (source.declared_frames != LENGTH_UNKNOWN && source.frames_read < source.declared_frames) ||
        source.cut_frame_bytes > 0;
  }
  return given;
}

void close_audio_source(AudioSource &source) {
  if (source.file) sf_close(source.file);
  if (source.owns_fd && source.fd >= 0) close(source.fd);
  source.file = nullptr;
  source.fd = -1;
}

}  // namespace quartet
