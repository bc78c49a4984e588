// Samples at another rate brought to 44100 Hz with libsoxr, as the tool
// resamples its input: high quality, in floats, with the length the tool
// promises (round(frames x 44100 / rate)) whenever the whole source arrived;
// and decoded audio from 44100 Hz to a rate asked for, by the same rule
// (round(frames x rate / 44100)).
#pragma once

#include <soxr.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "coded_file.h"

namespace quartet {

struct StreamResampler {
  soxr_t soxr = nullptr;
  int32_t channels = 0;
  uint64_t source_length = LENGTH_UNKNOWN;  // frames the caller said it gives
  uint64_t expected = LENGTH_UNKNOWN;       // frames at 44100 Hz to give out
  uint64_t taken = 0;
  uint64_t given = 0;
  bool failed = false;     // soxr refused: nothing more comes out
  std::vector<float> in;   // one block of input as floats
  std::vector<float> out;  // soxr's output for one block
};

// `length` is the source's length at its own rate, or LENGTH_UNKNOWN.
bool start_resampler(StreamResampler& rs, int32_t rate, int32_t channels, uint64_t length,
                     std::string& why);
// From `from` to `to` Hz.
bool start_resampler(StreamResampler& rs, int32_t from, int32_t to, int32_t channels,
                     uint64_t length, std::string& why);
void stop_resampler(StreamResampler& rs);

// Hands `made` frames of output to the sink, none past the promised length.
template <typename Sink>
bool give_output(StreamResampler& rs, size_t made, Sink&& sink) {
  uint64_t keep = made;
  if (rs.expected != LENGTH_UNKNOWN) keep = std::min<uint64_t>(keep, rs.expected - rs.given);
  rs.given += keep;
  return keep == 0 || sink(static_cast<const float*>(rs.out.data()), keep);
}

// With a null block: the end of the input, and everything soxr still holds.
template <typename Sink>
bool resample_block(StreamResampler& rs, const float* block, size_t frames, Sink&& sink) {
  const size_t channels = size_t(rs.channels);
  const size_t capacity = rs.out.size() / channels;
  size_t used = 0;
  for (;;) {
    size_t taken = 0, made = 0;
    const float* from = block ? block + used * channels : nullptr;
    if (soxr_process(rs.soxr, from, frames - used, block ? &taken : nullptr, rs.out.data(),
                     capacity, &made)) {
      rs.failed = true;
      return false;
    }
    used += taken;
    if (!give_output(rs, made, sink)) return false;
    if (block ? used == frames || (taken == 0 && made == 0) : made == 0) return true;
  }
}

inline float float_sample(int16_t sample) { return float(sample) / 32768.0f; }
inline float float_sample(float sample) { return sample; }

// Gives soxr's output to `sink` as it comes.
template <typename Sample, typename Sink>
bool resample(StreamResampler& rs, const Sample* pcm, uint64_t frames, Sink&& sink) {
  const size_t channels = size_t(rs.channels);
  const size_t block = rs.in.size() / channels;
  while (frames > 0) {
    const size_t step = size_t(frames < block ? frames : block);
    for (size_t i = 0; i < step * channels; ++i) rs.in[i] = float_sample(pcm[i]);
    if (!resample_block(rs, rs.in.data(), step, sink)) return false;
    pcm += step * channels;
    frames -= step;
    rs.taken += step;
  }
  return true;
}

// The filter's tail, then silence up to the promised length.
template <typename Sink>
bool drain_resampler(StreamResampler& rs, Sink&& sink) {
  if (!resample_block(rs, nullptr, 0, sink)) return false;
  if (rs.expected == LENGTH_UNKNOWN || rs.taken != rs.source_length) return true;
  std::fill(rs.out.begin(), rs.out.end(), 0.0f);
  const uint64_t capacity = rs.out.size() / size_t(rs.channels);
  while (rs.given < rs.expected) {
    const uint64_t step = std::min(capacity, rs.expected - rs.given);
    rs.given += step;
    if (!sink(rs.out.data(), step)) return false;
  }
  return true;
}

}  // namespace quartet
