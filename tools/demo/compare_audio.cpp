// Prints the signal-to-noise ratio of a decoded file against its original,
// read the way the encoder reads it (resampled to 44100 Hz, 16-bit).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "codec_params.h"
#include "exit_codes.h"
#include "input/audio_input.h"
#include "report.h"

namespace {

bool read_all(const std::string& path, quartet::AudioInput& in, std::vector<int16_t>& samples) {
  std::string why;
  // Mixed down as the encoder mixes it, so that a surround original compares with its stereo
  // decode.
  if (quartet::open_audio_input(in, path, quartet::InputOptions{true, true, {}}, why) !=
      quartet::EXIT_CODE_OK) {
    quartet::report_error(path, why);
    return false;
  }
  int16_t block[2 * 4096];
  int64_t got;
  while ((got = quartet::read_audio(in, block, 4096)) > 0)
    samples.insert(samples.end(), block, block + got * in.channels);
  quartet::close_audio_input(in);
  if (got < 0) quartet::report_error(path, "read error");
  return got == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ORIGINAL DECODED\n", argv[0]);
    return 2;
  }
  quartet::AudioInput original_in, decoded_in;
  std::vector<int16_t> original, decoded;
  if (!read_all(argv[1], original_in, original) || !read_all(argv[2], decoded_in, decoded))
    return 1;
  if (original_in.channels != decoded_in.channels || original.size() != decoded.size()) {
    std::fprintf(stderr, "quartet_compare: %s and %s differ in channels or length\n", argv[1],
                 argv[2]);
    return 1;
  }
  double signal = 0, noise = 0;
  for (size_t i = 0; i < original.size(); ++i) {
    const double x = original[i], e = x - decoded[i];
    signal += x * x;
    noise += e * e;
  }
  const double frames = double(original.size()) / original_in.channels;
  if (noise == 0)
    std::printf("SNR against the original: identical (%.0f samples per channel)\n", frames);
  else
    std::printf("SNR against the original: %.1f dB over %s\n",
                10.0 * std::log10(std::fmax(signal, 1.0) / noise),
                quartet::format_duration(frames / quartet::SAMPLE_RATE).c_str());
  return 0;
}
