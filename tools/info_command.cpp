/*
 * Opens one quartet file, reads it to the end to count its frames, and prints the header's fields
 * beside what was counted. run_info reports a failure through report_error and returns its exit
 * code; print_info runs after the file is closed and needs just the values kept in the reader and
 * the count.
 */
#include "info_command.h"

#include <cstdio>

#include "codec_params.h"
#include "coded_input.h"
#include "exit_codes.h"
#include "messages.h"

namespace quartet {

namespace {

struct FrameCount {
  uint64_t whole = 0;
  bool truncated_last = false;
};

// Reads through the frames: the data size may be unknown (a stream) or wrong.
bool count_frames(CodedReader &reader, FrameCount &count) {
  // read_coded_frame is not told the buffer's size, so the buffer has to hold the largest frame.
  uint8_t frame[MAX_FRAME_BYTES];
  for (;;) {
    const int32_t got = read_coded_frame(reader, frame);
    if (got < 0) return false;
    if (got == 0) return true;
    // A short read is a cut-off last frame: it is flagged but kept out of whole, so 10 frames and
    // a fragment count as 10.
    if (got < reader.format.frame_bytes) {
      count.truncated_last = true;
      return true;
    }
    ++count.whole;
  }
}

void print_info(const std::string &name, const CodedReader &reader, const FrameCount &count) {
  const CodedFormat &format = reader.format;
  const uint64_t decodable = count.whole * FRAME_SAMPLES;
  // The encoder delay is not part of the source. With 3000 decodable samples and a delay of 1000
  // this gives 2000; with 500 it gives 0, where the unsigned subtraction would wrap.
  const uint64_t after_delay = decodable > uint64_t(format.encoder_delay) ? decodable - format.encoder_delay : 0;
  const bool length_known = format.source_frames != LENGTH_UNKNOWN;
  const uint64_t samples = length_known ? format.source_frames : after_delay;
  std::printf("%s:\n", name.c_str());
  std::printf("  format:      quartet file, version %u\n", unsigned(reader.version));
  std::printf("  channels:    %d (%s)\n", format.channels, format.channels == 1 ? "mono" : "stereo");
  std::printf("  stereo mode: %s\n", stereo_mode_name(format.stereo_mode));
  std::printf("  bit rate:    %d kbit/s\n", kbps_for_frame_bytes(format.frame_bytes));
  std::printf("  frame size:  %d bytes (%d samples per channel)\n", format.frame_bytes, FRAME_SAMPLES);
  std::printf("  frames:      %llu%s\n", (unsigned long long)count.whole,
              count.truncated_last ? " (and a truncated one)" : "");
  std::printf("  duration:    %s (%llu samples%s)\n", format_duration(double(samples) / SAMPLE_RATE).c_str(),
              (unsigned long long)samples, length_known ? "" : ", length not recorded");
  std::printf("  delay:       %d samples\n", format.encoder_delay);
}

}  // namespace

int run_info(const CommandLine &line) {
  FILE *file = nullptr;
  CodedReader reader;
  std::string why;
  const std::string name = input_name(line.input);
  const int code = open_coded_input(line.input, file, reader, why);
  if (code != EXIT_CODE_OK) {
    report_error(name, why);
    return code;
  }
  FrameCount count;
  const bool read_ok = count_frames(reader, count);
  // Closed before the result is looked at, so both ways out release the file.
  close_coded_input(file);
  if (!read_ok) {
    report_error(name, "read error");
    return EXIT_CODE_FAILED;
  }
  print_info(name, reader, count);
  return EXIT_CODE_OK;
}

}  // namespace quartet
