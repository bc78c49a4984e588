// One audio input through libsndfile, read as floats to its real end. A WAV
// whose size field is a streaming writer's placeholder is read as raw samples
// from the start of its data to the end of the input, less any chunks that
// follow them there; an input that stops
// before the length its header declares is marked as ended early.
#pragma once

#include <sndfile.h>

#include <cstdint>

#include "virtual_audio.h"

namespace quartet {

struct AudioSource {
  int fd = -1;
  bool owns_fd = false;
  SNDFILE* file = nullptr;
  SF_INFO info{};
  FileTail tail;                 // the samples of a file read raw
  HeldStream held;               // the samples of a pipe read raw
  uint64_t frames = 0;           // the length to expect; LENGTH_UNKNOWN if there is none
  uint64_t declared_frames = 0;  // what the header promises; LENGTH_UNKNOWN if nothing
  uint64_t frames_read = 0;
  bool ended = false;
  bool ended_early = false;
  bool tags_cut_off = false;     // a LIST after the audio runs past the file: read without it
  uint32_t raw_frame_bytes = 0;  // bytes per sample frame of headerless samples
  uint32_t cut_frame_bytes = 0;  // of a last sample frame cut short there, once known
};

// Takes `fd` (closing it at the end when `owns_fd`). False when it holds no
// audio that libsndfile knows.
bool open_audio_source(AudioSource& source, int fd, bool owns_fd);

// The same for headerless 16-bit little-endian samples. Input that ends
// inside a sample frame ends early.
bool open_headerless_source(AudioSource& source, int fd, bool owns_fd, int32_t rate,
                            int32_t channels);

// Reads up to `frames` interleaved frames; fewer only at the end. Returns the
// count, or -1 on a read error.
int64_t read_source(AudioSource& source, float* out, int64_t frames);

void close_audio_source(AudioSource& source);

}  // namespace quartet
