/*
 * Words the refusal of source rates outside the limits, and opens libsoxr resamplers for
 * interleaved 32-bit floats, which the caller must release with soxr_delete.
 */
#include "resampler_setup.h"

#include "codec_params.h"

namespace quartet {

std::string rate_too_low_text(int64_t rate) {
  return "sample rate " + std::to_string(rate) + " Hz is too low (at least " +
         std::to_string(MIN_SOURCE_RATE) + " Hz)";
}

std::string rate_too_high_text(int64_t rate) {
  return "sample rate " + std::to_string(rate) + " Hz is too high (at most " +
         std::to_string(MAX_SOURCE_RATE) + " Hz)";
}

// Both limits are inclusive: 1000 and 4000000 pass, 999 and 4000001 are refused. Zero and negative
// rates also get the too-low text.
std::string source_rate_refusal(int64_t rate) {
  if (rate < MIN_SOURCE_RATE) return rate_too_low_text(rate);
  if (rate > MAX_SOURCE_RATE) return rate_too_high_text(rate);
  return {};
}

soxr_t create_resampler(int32_t source_rate, int32_t channels, std::string& why) {
  return create_resampler(source_rate, SAMPLE_RATE, channels, why);
}

soxr_t create_resampler(int32_t source_rate, int32_t target_rate, int32_t channels,
                        std::string& why) {
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_t resampler = soxr_create(double(source_rate), double(target_rate), unsigned(channels),
                                       &error, &io, &quality, nullptr);
  // `why` is written only on failure, so a caller must test the returned pointer, not the text.
  if (!resampler) why = std::string("cannot resample: ") + (error ? error : "unknown error");
  return resampler;
}

}  // namespace quartet
