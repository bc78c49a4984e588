#include "stream_resampler.h"

#include "codec_params.h"
#include "resampler_setup.h"

namespace quartet {

namespace {

constexpr size_t BLOCK_FRAMES = 4096;

}  // namespace

bool start_resampler(StreamResampler& rs, int32_t rate, int32_t channels, uint64_t length,
                     std::string& why) {
  return start_resampler(rs, rate, SAMPLE_RATE, channels, length, why);
}

bool start_resampler(StreamResampler& rs, int32_t from, int32_t to, int32_t channels,
                     uint64_t length, std::string& why) {
  rs.channels = channels;
  rs.source_length = length;
  rs.expected = length == LENGTH_UNKNOWN ? LENGTH_UNKNOWN : resampled_length(length, from, to);
  rs.soxr = create_resampler(from, to, channels, why);
  if (!rs.soxr) return false;
  // soxr fills what room it has and takes only the input that fits, so the
  // output buffer is the same at any ratio: memory stays bounded.
  rs.in.assign(BLOCK_FRAMES * size_t(channels), 0.0f);
  rs.out.assign(BLOCK_FRAMES * size_t(channels), 0.0f);
  return true;
}

void stop_resampler(StreamResampler& rs) {
  if (rs.soxr) soxr_delete(rs.soxr);
  rs.soxr = nullptr;
}

}  // namespace quartet
