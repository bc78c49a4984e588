// 16-bit PCM output through libsndfile; the container follows the file name.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio_tags.h"

namespace quartet {

// Headerless 16-bit little-endian interleaved PCM (decode --raw), as raw input is read.
inline constexpr int RAW_PCM_FORMAT = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;

// The libsndfile format for .wav, .flac, .aiff or .aif (any case); WAV for "-";
// 0 for any other name.
int output_format_for(const std::string& path);

// True for names other programs take for PCM or compressed audio (.wav, .mp3, ...).
bool is_audio_file_name(const std::string& path);

struct AudioOutput {
  SNDFILE* file = nullptr;
  int fd = -1;
  TagList flac_comments;  // written into the FLAC file once libsndfile has closed it
  int stream_fd = -1;     // a stream: samples written here as they come
  uint64_t bytes_written = 0;
  uint64_t byte_limit = UINT64_MAX;  // what the container's size fields can hold
  int32_t channels = 0;
  std::vector<int16_t> held;  // samples not yet handed to libsndfile, in large writes
};

// Writes to `fd`, which stays open, at `rate` Hz. RAW_PCM_FORMAT is written
// as it comes, without a header. An output that cannot be patched
// afterwards (a pipe, or opened for appending) gets a WAV header of our own,
// with `frames` as its length (LENGTH_UNKNOWN: until the end of the stream),
// and the samples behind it. WAV whose length passes the 32-bit size fields
// (or may: an unknown length) is written in its RF64 form; AIFF that would
// pass them is refused. Returns an exit code.
int open_audio_output(AudioOutput& out, int fd, int format, int32_t rate, int32_t channels,
                      uint64_t frames, std::string& why);
// Before the first sample: the tags the output keeps; a FLAC file written in
// place keeps them all. Returns those it does not take.
OutputTags set_output_tags(AudioOutput& out, int format, const TagList& tags);
// Samples for a file are held and written in large blocks; a failure to write
// them may show only at the close.
bool write_audio(AudioOutput& out, const int16_t* pcm, int64_t frames);
bool close_audio_output(AudioOutput& out);

}  // namespace quartet
