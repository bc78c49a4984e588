/*
 * Writes 16-bit samples to an already open descriptor, either through libsndfile or, for WAV where
 * can_patch_output says no, as a handmade header followed by plain little-endian samples.
 * open_audio_output chooses the path and records it in AudioOutput, as file or as stream_fd;
 * write_audio and close_audio_output then follow that record. A successful open must come before
 * the first write.
 */
#include "audio_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>

#include "codec_params.h"
#include "coded_file.h"
#include "exit_codes.h"
#include "little_endian.h"
#include "output_seek.h"
#include "messages.h"

namespace quartet {

namespace {

std::string lower_extension(const std::string &path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a directory: "a.b/song" has its dot at 1 and its slash
  // at 3, so it has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot + 1);
  // The cast to unsigned char matters, as std::tolower is undefined for the negative values a
  // plain char can hold.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return extension;
}

bool write_all(int fd, const uint8_t *p, size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, p, n);
    if (done < 0 && errno == EINTR) continue;
    // A short write is no failure, the next turn sends the rest; a return of 0 is one, or the loop
    // would never end.
    if (done <= 0) return false;
    p += done;
    n -= size_t(done);
  }
  return true;
}

// The 44-byte header of a 16-bit PCM WAV file; libsndfile writes WAV only where
// it can seek back, so the samples behind it are written here too.
bool write_stream_wav_header(int fd, int32_t channels, uint64_t frames) {
  // An unknown length becomes the largest value, so that the comparison below picks the streaming
  // size.
  const uint64_t data_bytes = frames == LENGTH_UNKNOWN ? UINT64_MAX : frames * uint64_t(channels) * 2;
  // The 36 header bytes counted in riff_size are kept free here, so adding them cannot reach the
  // streaming value or wrap. 1000 stereo frames give 4000 data bytes and a RIFF size of 4036.
  const uint32_t data_size = data_bytes < RIFF_SIZE_STREAMING - 36 ? uint32_t(data_bytes) : RIFF_SIZE_STREAMING;
  const uint32_t riff_size = data_size == RIFF_SIZE_STREAMING ? RIFF_SIZE_STREAMING : data_size + 36;
  uint8_t h[44];
  std::copy_n("RIFF", 4, h);
  put_u32(h + 4, riff_size);
  std::copy_n("WAVEfmt ", 8, h + 8);
  put_u32(h + 16, 16);
  put_u16(h + 20, 1);  // integer PCM
  put_u16(h + 22, uint32_t(channels));
  put_u32(h + 24, SAMPLE_RATE);
  put_u32(h + 28, uint32_t(SAMPLE_RATE * channels * 2));
  put_u16(h + 32, uint32_t(channels * 2));
  put_u16(h + 34, 16);
  std::copy_n("data", 4, h + 36);
  put_u32(h + 40, data_size);
  return write_all(fd, h, sizeof h);
}

}  // namespace

bool is_audio_file_name(const std::string &path) {
  static const char *const AUDIO[] = {"wav", "wave", "w64", "rf64", "flac", "aif", "aiff", "aifc", "caf", "au",
                                      "snd", "ogg", "oga", "opus", "mp3", "m4a", "aac", "wma"};
  const std::string extension = lower_extension(path);
  return std::find(std::begin(AUDIO), std::end(AUDIO), extension) != std::end(AUDIO);
}

int output_format_for(const std::string &path) {
  if (path == "-") return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  const std::string extension = lower_extension(path);
  if (extension == "wav") return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  if (extension == "flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  if (extension == "aiff" || extension == "aif") return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
  return 0;
}

int open_audio_output(AudioOutput &out, int fd, int format, int32_t channels, uint64_t frames,
                      std::string &why) {
  out = AudioOutput{};
  out.channels = channels;
  SF_INFO info{};
  info.samplerate = SAMPLE_RATE;
  info.channels = channels;
  info.format = format;
  if (!can_patch_output(fd) && (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
    if (!write_stream_wav_header(fd, channels, frames)) {
      why = write_failed_cause();
      return EXIT_CODE_FAILED;
    }
    out.stream_fd = fd;
    return EXIT_CODE_OK;
  }
  // Cleared so that an error left by an earlier call is not taken for the cause of a failed open.
  errno = 0;
  // SF_FALSE leaves the descriptor open after sf_close; closing it stays with the caller.
  out.file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
  if (!out.file) {
    // libsndfile writes the header while it opens: the system's cause is the one to tell.
    const bool system_error = sf_error(nullptr) == SF_ERR_SYSTEM && errno != 0;
    why = system_error ? write_failed_cause() : std::string("cannot write audio: ") + sf_strerror(nullptr);
    return system_error ? EXIT_CODE_FAILED : EXIT_CODE_CANNOT_WRITE;
  }
  return EXIT_CODE_OK;
}

bool write_audio(AudioOutput &out, const int16_t *pcm, int64_t frames) {
  if (out.stream_fd < 0) return sf_writef_short(out.file, pcm, frames) == frames;
  uint8_t bytes[4096];
  size_t samples = size_t(frames) * size_t(out.channels);
  while (samples > 0) {
    // The buffer holds 2048 samples, so 3000 stereo frames go out as 2048, 2048 and 1904 samples.
    const size_t step = std::min(samples, sizeof bytes / 2);
    for (size_t i = 0; i < step; ++i) put_u16(bytes + 2 * i, uint16_t(pcm[i]));
    if (!write_all(out.stream_fd, bytes, 2 * step)) return false;
    pcm += step;
    samples -= step;
  }
  return true;
}

bool close_audio_output(AudioOutput &out) {
  // The streaming path buffers nothing between calls, so it has nothing to finish; a second close
  // also ends here.
  if (!out.file) return true;
  sf_write_sync(out.file);
  // The error has to be read before sf_close frees the handle, and the close runs even after an
  // error.
  const bool ok = sf_error(out.file) == SF_ERR_NO_ERROR;
  const bool closed = sf_close(out.file) == 0;
  out.file = nullptr;
  return ok && closed;
}

}  // namespace quartet
