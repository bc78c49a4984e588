#include "audio_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "audio_header.h"
#include "coded_file.h"
#include "container_scan.h"
#include "stream_peek.h"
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

bool is_wave(const SF_INFO& info) { return (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV; }

bool readable_raw(const SF_INFO& info) {
  return is_wave(info) && raw_sample_bytes(info.format) > 0;
}

// The samples from the declared data offset (a file) or the current position
// (a pipe) to the end of the input, as `info` describes them.
bool open_raw(AudioSource& source, const SF_INFO& info, const ContainerScan& scan) {
  SF_INFO raw{};
  raw.samplerate = info.samplerate;
  raw.channels = info.channels;
  const int endian = info.format & SF_FORMAT_ENDMASK;
  raw.format =
      SF_FORMAT_RAW | (info.format & SF_FORMAT_SUBMASK) | (endian ? endian : SF_ENDIAN_LITTLE);
  const uint32_t align = raw_sample_bytes(info.format) * uint32_t(info.channels);
  if (info.seekable) {
    source.tail = FileTail{source.fd, off_t(scan.declared.data_offset), 0,
                           sf_count_t(file_sample_bytes(source.fd, scan, align))};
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
bool header_seen(const uint8_t* bytes, size_t size) {
  return size >= AUDIO_HEADER_BYTES &&
         (std::memcmp(bytes, "RIFF", 4) != 0 || scan_stream_head(bytes, size).declared.found);
}

// libsndfile takes a stream without a known header for bare MPEG frames and
// misreads it, so only a header it reads through a pipe goes to it, and only
// with chunks of a sane size before the audio; a stream that cannot be looked
// at first (not a pipe) is refused as well.
bool known_stream_start(int fd, std::vector<uint8_t>& head, ContainerScan& scan) {
  if (!peek_stream(fd, head, header_seen) || !streams_through_pipe(head.data(), head.size()))
    return false;
  scan = scan_stream_head(head.data(), head.size());
  return scan.leading != LeadingChunks::HOSTILE;
}

// The chunks of a file, walked whole when it is a regular one; of another
// (a device) what its first bytes declare.
ContainerScan scan_seekable(int fd, uint64_t& file_size) {
  struct stat file;
  file_size = 0;
  if (fstat(fd, &file) != 0) return {};
  if (S_ISREG(file.st_mode)) {
    file_size = uint64_t(file.st_size);
    return scan_file(fd, file_size);
  }
  uint8_t head[STREAM_PEEK_BYTES];
  const ssize_t got = pread(fd, head, sizeof head, 0);
  ContainerScan scan = scan_stream_head(head, got > 0 ? size_t(got) : 0);
  scan.leading = LeadingChunks::SOUND;
  return scan;
}

// libsndfile sees the file up to the cut-off tags, so that they cost the tags
// and not the audio.
SNDFILE* open_before_cut_tags(AudioSource& source, uint64_t cut_list_at) {
  source.tail = FileTail{source.fd, 0, 0, sf_count_t(cut_list_at)};
  source.tags_cut_off = true;
  return open_file_tail(source.tail, source.info);
}

// A stream whose first bytes declare a placeholder size: libsndfile would stop
// at the placeholder (and read beyond it), so the header is consumed here and
// the samples go to libsndfile as raw data. False when that does not apply.
bool open_streamed_placeholder(AudioSource& source, const std::vector<uint8_t>& head,
                               const ContainerScan& scan) {
  if (!scan.declared.placeholder) return false;
  SF_INFO info{};
  if (!describe_audio_bytes(head, info) || !readable_raw(info)) return false;
  info.seekable = SF_FALSE;
  return skip_stream_bytes(source.fd, scan.declared.data_offset) &&
         open_raw(source, info, ContainerScan{});
}

// A file: the length its header declares, since libsndfile trims it to the
// file and stops at a placeholder.
bool learn_length_of_file(AudioSource& source, const ContainerScan& scan) {
  const DeclaredLength& declared = scan.declared;
  if (declared.placeholder && readable_raw(source.info)) {
    const SF_INFO info = source.info;
    sf_close(source.file);
    source.file = nullptr;
    return open_raw(source, info, scan);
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
void learn_length_of_stream(AudioSource& source) {
  const SF_INFO& info = source.info;
  const uint32_t align = raw_sample_bytes(info.format) * uint32_t(info.channels);
  const uint64_t claimed_bytes = uint64_t(info.frames) * align;
  if (is_wave(info) ? is_placeholder_size(claimed_bytes, align) : claimed_bytes >= PLACEHOLDER_SOX)
    return;
  source.frames = uint64_t(info.frames);
  source.declared_frames = source.frames;
}

}  // namespace

bool open_audio_source(AudioSource& source, int fd, bool owns_fd) {
  source = AudioSource{};
  source.fd = fd;
  source.owns_fd = owns_fd;
  source.frames = LENGTH_UNKNOWN;
  source.declared_frames = LENGTH_UNKNOWN;
  std::vector<uint8_t> head;
  const bool stream = lseek(fd, 0, SEEK_CUR) < 0;
  uint64_t file_size = 0;
  ContainerScan scan;
  if (!stream) scan = scan_seekable(fd, file_size);
  if (stream ? !known_stream_start(fd, head, scan) : scan.leading == LeadingChunks::HOSTILE) {
    close_audio_source(source);
    return false;
  }
  if (stream && open_streamed_placeholder(source, head, scan)) return true;
  const bool cut = !stream && scan.cut_list_at < file_size;
  source.file = cut ? open_before_cut_tags(source, scan.cut_list_at)
                    : sf_open_fd(fd, SFM_READ, &source.info, SF_FALSE);
  bool ok = source.file != nullptr;
  if (ok && source.info.frames >= 0 && source.info.frames < SF_COUNT_MAX) {
    if (source.info.seekable)
      ok = learn_length_of_file(source, scan);
    else
      learn_length_of_stream(source);
  }
  if (!ok) close_audio_source(source);
  return ok;
}

bool open_headerless_source(AudioSource& source, int fd, bool owns_fd, int32_t rate,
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

int64_t read_source(AudioSource& source, float* out, int64_t frames) {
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

void close_audio_source(AudioSource& source) {
  if (source.file) sf_close(source.file);
  if (source.owns_fd && source.fd >= 0) close(source.fd);
  source.file = nullptr;
  source.fd = -1;
}

}  // namespace quartet
