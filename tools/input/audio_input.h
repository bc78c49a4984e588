// PCM input through libsndfile, resampled to 44100 Hz with libsoxr when the
// source has another rate, delivered as interleaved 16-bit frames.
#pragma once

#include <soxr.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio_source.h"
#include "downmix.h"
#include "input_options.h"
#include "resampler_setup.h"

namespace quartet {

struct AudioInput {
  AudioSource source;
  soxr_t resampler = nullptr;
  int32_t channels = 0;         // as delivered: 1 or 2
  int32_t source_channels = 0;  // as the file has them; more than 2 only when mixed down
  DownmixWeights mix;
  std::vector<float> mix_block;  // source frames of all channels, waiting for the mix
  int32_t source_rate = 0;
  int source_format = 0;         // libsndfile's format of the file
  uint64_t source_frames = 0;    // as the file claims; LENGTH_UNKNOWN if it does not
  uint64_t expected_frames = 0;  // at 44100 Hz; LENGTH_UNKNOWN if unknown
  uint64_t delivered = 0;
  uint64_t clipped = 0;      // samples beyond full scale, cut to it
  uint64_t not_numbers = 0;  // float samples that are NaN, taken as silence
  bool source_done = false;
  bool drained = false;
  bool read_failed = false;
  std::vector<float>
      source_block;  // source frames as read, waiting for conversion or the resampler
  size_t source_pos = 0, source_len = 0;
  std::vector<float> resampled;  // resampler output not yet delivered
  size_t resampled_pos = 0, resampled_len = 0;
};

// Returns an exit code; on failure `why` holds the cause.
int open_audio_input(AudioInput& in, const std::string& path, const InputOptions& options,
                     std::string& why);

// Fills `out` with up to `frames` frames; fewer only at the end. Returns the
// number of frames, or -1 on a read error.
int64_t read_audio(AudioInput& in, int16_t* out, int64_t frames);

void close_audio_input(AudioInput& in);

}  // namespace quartet
