#include "audio_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "codec_params.h"
#include "coded_file.h"
#include "ds64_chunk.h"
#include "exit_codes.h"
#include "flac_comments.h"
#include "little_endian.h"
#include "messages.h"
#include "output_seek.h"

namespace quartet {

namespace {

std::string lower_extension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return extension;
}

bool write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, p, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    p += done;
    n -= size_t(done);
  }
  return true;
}

// Bytes of samples held for one write. Five minutes of stereo (53 MB) cost
// 65 ms of system time written frame by frame (4 KiB), 33 ms in 64 KiB
// blocks, 23 in 256 KiB and 20 in 1 MiB: the memory is worth it.
constexpr size_t HELD_BYTES = size_t(1) << 20;

// Sample bytes past which 32-bit RIFF and AIFF size fields no longer hold.
constexpr uint64_t SIZE_FIELD_LIMIT = 0xFFFFFFFFu - 4096;

// A known length that the 32-bit size fields cannot hold.
bool too_long_for_32_bits(uint64_t data_bytes) {
  return data_bytes != LENGTH_UNKNOWN && data_bytes > SIZE_FIELD_LIMIT;
}

uint64_t sample_bytes(uint64_t frames, int32_t channels) {
  return frames == LENGTH_UNKNOWN ? LENGTH_UNKNOWN : frames * uint64_t(channels) * 2;
}

// "fmt " of 16-bit PCM, 24 bytes.
void put_pcm_format(uint8_t* p, int32_t rate, int32_t channels) {
  std::copy_n("fmt ", 4, p);
  put_u32(p + 4, 16);
  put_u16(p + 8, 1);  // integer PCM
  put_u16(p + 10, uint32_t(channels));
  put_u32(p + 12, uint32_t(rate));
  put_u32(p + 16, uint32_t(rate * channels * 2));
  put_u16(p + 20, uint32_t(channels * 2));
  put_u16(p + 22, 16);
}

// The header of a 16-bit PCM WAV file; libsndfile writes WAV only where it can
// seek back, so the samples behind it are written here too. A known length
// beyond the 32-bit fields gets the RF64 form, whose ds64 chunk holds the sizes.
bool write_stream_wav_header(int fd, int32_t rate, int32_t channels, uint64_t frames) {
  const uint64_t data_bytes = sample_bytes(frames, channels);
  uint8_t h[80];
  size_t at = 12;
  const bool sized64 = too_long_for_32_bits(data_bytes);
  if (sized64) {
    // RIFF size: the whole file but its first 8 bytes.
    put_ds64_chunk(h + at, data_bytes + sizeof h - 8, data_bytes, frames);
    at += DS64_CHUNK_BYTES;
  }
  const uint32_t data_size =
      data_bytes <= SIZE_FIELD_LIMIT ? uint32_t(data_bytes) : RIFF_SIZE_STREAMING;
  std::copy_n(sized64 ? "RF64" : "RIFF", 4, h);
  put_u32(h + 4, data_size == RIFF_SIZE_STREAMING ? RIFF_SIZE_STREAMING : data_size + 36);
  std::copy_n("WAVE", 4, h + 8);
  put_pcm_format(h + at, rate, channels);
  std::copy_n("data", 4, h + at + 24);
  put_u32(h + at + 28, data_size);
  return write_all(fd, h, at + 32);
}

// The format libsndfile is to write: WAV that may pass the 32-bit sizes is
// RF64, which stays plain WAV when it turns out small enough.
int file_format(int format, uint64_t data_bytes, bool& downgrade) {
  downgrade = false;
  if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV) return format;
  if (data_bytes == LENGTH_UNKNOWN) {
    downgrade = true;
    return SF_FORMAT_RF64 | (format & SF_FORMAT_SUBMASK);
  }
  return too_long_for_32_bits(data_bytes) ? SF_FORMAT_RF64 | (format & SF_FORMAT_SUBMASK) : format;
}

}  // namespace

bool is_audio_file_name(const std::string& path) {
  static const char* const AUDIO[] = {"wav",  "wave", "w64", "rf64", "flac", "aif",
                                      "aiff", "aifc", "caf", "au",   "snd",  "ogg",
                                      "oga",  "opus", "mp3", "m4a",  "aac",  "wma"};
  const std::string extension = lower_extension(path);
  return std::find(std::begin(AUDIO), std::end(AUDIO), extension) != std::end(AUDIO);
}

int output_format_for(const std::string& path) {
  if (path == "-") return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  const std::string extension = lower_extension(path);
  if (extension == "wav") return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  if (extension == "flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  if (extension == "aiff" || extension == "aif") return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
  return 0;
}

int open_audio_output(AudioOutput& out, int fd, int format, int32_t rate, int32_t channels,
                      uint64_t frames, std::string& why) {
  out = AudioOutput{};
  out.fd = fd;
  out.channels = channels;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  // Raw samples need no header: written as a stream is, wherever they go.
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) {
    out.stream_fd = fd;
    return EXIT_CODE_OK;
  }
  if (!can_patch_output(fd) && (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
    if (!write_stream_wav_header(fd, rate, channels, frames)) {
      why = write_failed_cause();
      return EXIT_CODE_FAILED;
    }
    out.stream_fd = fd;
    return EXIT_CODE_OK;
  }
  const uint64_t data_bytes = sample_bytes(frames, channels);
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF) {
    if (too_long_for_32_bits(data_bytes)) {
      why = "too long for AIFF (more than 4 GiB of samples); write .wav or .flac";
      return EXIT_CODE_CANNOT_WRITE;
    }
    out.byte_limit = SIZE_FIELD_LIMIT;
  }
  bool downgrade = false;
  info.format = file_format(format, data_bytes, downgrade);
  errno = 0;
  out.file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (!out.file) {
    // libsndfile writes the header while it opens: the system's cause is the one to tell.
    const bool system_error = sf_error(nullptr) == SF_ERR_SYSTEM && errno != 0;
    why = system_error ? write_failed_cause()
                       : std::string("cannot write audio: ") + sf_strerror(nullptr);
    return system_error ? EXIT_CODE_FAILED : EXIT_CODE_CANNOT_WRITE;
  }
  if (downgrade) sf_command(out.file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  out.held.reserve(HELD_BYTES / 2);
  return EXIT_CODE_OK;
}

OutputTags set_output_tags(AudioOutput& out, int format, const TagList& tags) {
  const bool rewritable =
      can_patch_output(out.fd) && (fcntl(out.fd, F_GETFL) & O_ACCMODE) == O_RDWR;
  OutputTags kept = write_output_tags(out.file, format, rewritable, tags);
  out.flac_comments = kept.flac_comments;
  return kept;
}

namespace {

bool write_held(AudioOutput& out) {
  const sf_count_t frames = sf_count_t(out.held.size()) / out.channels;
  const bool ok = frames == 0 || sf_writef_short(out.file, out.held.data(), frames) == frames;
  out.held.clear();
  return ok;
}

}  // namespace

bool write_audio(AudioOutput& out, const int16_t* pcm, int64_t frames) {
  const uint64_t bytes_after = out.bytes_written + sample_bytes(uint64_t(frames), out.channels);
  if (bytes_after > out.byte_limit) {
    errno = EFBIG;  // its size fields would wrap
    return false;
  }
  out.bytes_written = bytes_after;
  if (out.stream_fd < 0) {
    const size_t samples = size_t(frames) * size_t(out.channels);
    if (out.held.size() + samples > out.held.capacity() && !write_held(out)) return false;
    if (samples >= out.held.capacity()) return sf_writef_short(out.file, pcm, frames) == frames;
    out.held.insert(out.held.end(), pcm, pcm + samples);
    return true;
  }
  uint8_t bytes[4096];
  size_t samples = size_t(frames) * size_t(out.channels);
  while (samples > 0) {
    const size_t step = std::min(samples, sizeof bytes / 2);
    for (size_t i = 0; i < step; ++i) put_u16(bytes + 2 * i, uint16_t(pcm[i]));
    if (!write_all(out.stream_fd, bytes, 2 * step)) return false;
    pcm += step;
    samples -= step;
  }
  return true;
}

bool close_audio_output(AudioOutput& out) {
  if (!out.file) return true;
  const bool written = write_held(out);
  const int write_errno = errno;
  // Not forced to the disk (sf_write_sync), as no other output of the tool
  // is: that waited some 20 ms at the end of five minutes of stereo.
  const bool ok = written && sf_error(out.file) == SF_ERR_NO_ERROR;
  const bool closed = sf_close(out.file) == 0;
  out.file = nullptr;
  if (!written) {
    errno = write_errno;  // the cause of the failed write, for the message
    return false;
  }
  return ok && closed &&
         (out.flac_comments.empty() || write_flac_comments(out.fd, out.flac_comments));
}

}  // namespace quartet
