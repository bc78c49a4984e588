/*
 * Describes quartet files without decoding them, as text or as JSON. info_file opens a file, reads
 * through its frames to count them, checks the checksums and closes it. measure then sets what the
 * header declares against what was counted and fills a StreamReport. The print functions and their
 * helpers only put that report and the reader's fields into words. run_info goes through the
 * inputs in order and keeps the first failure's code.
 */
#include "info_command.h"

#include <algorithm>
#include <cstdio>

#include "codec_params.h"
#include "exit_codes.h"
#include "input/coded_input.h"
#include "json_text.h"
#include "report.h"

namespace quartet {

namespace {

// What the header announces next to what the stream holds.
struct StreamReport {
  uint64_t whole_frames = 0;
  bool last_cut_short = false;
  uint64_t frames_declared = LENGTH_UNKNOWN;
  uint64_t samples_declared = LENGTH_UNKNOWN;  // the source length
  uint64_t samples_present = 0;                // what a decoder puts out
  bool complete = true;
  ChecksumState checksums = ChecksumState::ABSENT;
};

// Counts a cut-short last frame too: 20 whole frames and a partial one make 21.
uint64_t frames_present(const StreamReport& report) {
  return report.whole_frames + (report.last_cut_short ? 1 : 0);
}

// Reads through the frames: the data size may be unknown (a stream) or wrong.
bool count_frames(CodedReader& reader, StreamReport& report) {
  uint8_t frame[MAX_FRAME_BYTES];
  for (;;) {
    const int32_t got = read_coded_frame(reader, frame);
    if (got < 0) return false;
    if (got == 0) return true;
    if (got < reader.format.frame_bytes) {
      report.last_cut_short = true;
      return true;
    }
    ++report.whole_frames;
  }
}

void measure(const CodedReader& reader, StreamReport& report) {
  const CodedFormat& format = reader.format;
  const uint64_t delay = uint64_t(format.encoder_delay);
  const uint64_t decodable = frames_present(report) * FRAME_SAMPLES;
  report.frames_declared = declared_frame_count(reader);
  report.samples_declared = format.source_frames;
  // A decoder drops the delay in front, and a stream shorter than the delay gives nothing. If 3
  // frames held 3072 samples and the delay were 2000, 1072 would be left.
  report.samples_present = decodable > delay ? decodable - delay : 0;
  if (report.samples_declared != LENGTH_UNKNOWN) {
    // The last frame is usually padded past the source's end, so what is present is capped at the
    // recorded length.
    report.samples_present = std::min(report.samples_present, report.samples_declared);
    // Only whole frames count here: they have to cover the delay as well as the source, because
    // the delay comes off the front.
    if (report.whole_frames * FRAME_SAMPLES < report.samples_declared + delay)
      report.complete = false;
  }
  // This applies with or without a source length, so a stream of unknown length can still be found
  // incomplete. Surplus frames do not make it so.
  if (report.last_cut_short ||
      (report.frames_declared != LENGTH_UNKNOWN && frames_present(report) < report.frames_declared))
    report.complete = false;
}

std::string checksums_text(ChecksumState state) {
  switch (state) {
    case ChecksumState::CHECKED:
      return "CRC-32 per " + std::to_string(CHECKSUM_GROUP_FRAMES) + " frames";
    case ChecksumState::DAMAGED:
      return "damaged (the chunk cannot be read)";
    default:
      return "none";
  }
}

// Returns JSON text with the quotes included, ready for json_field.
const char* checksums_json(ChecksumState state) {
  switch (state) {
    case ChecksumState::CHECKED:
      return "\"present\"";
    case ChecksumState::DAMAGED:
      return "\"damaged\"";
    default:
      return "\"none\"";
  }
}

std::string duration_of(uint64_t samples) { return format_duration(double(samples) / SAMPLE_RATE); }

// Gives both numbers only when the stream falls short of a declared count, as in "46 declared, 21
// present". The note on a cut-short frame is added in either form.
std::string frames_text(const StreamReport& report) {
  const std::string cut = report.last_cut_short ? " (the last cut short)" : "";
  if (report.complete || report.frames_declared == LENGTH_UNKNOWN)
    return std::to_string(frames_present(report)) + cut;
  return std::to_string(report.frames_declared) + " declared, " +
         std::to_string(frames_present(report)) + " present" + cut;
}

// Without a recorded length only the samples present can be given. A complete stream shows its
// recorded length, and an incomplete one shows both.
std::string duration_text(const StreamReport& report) {
  if (report.samples_declared == LENGTH_UNKNOWN)
    return duration_of(report.samples_present) + " (" + plural(report.samples_present, "sample") +
           ", length not recorded)";
  if (report.complete)
    return duration_of(report.samples_declared) + " (" + plural(report.samples_declared, "sample") +
           ")";
  return duration_of(report.samples_present) + " present of " +
         duration_of(report.samples_declared) + " declared (" +
         std::to_string(report.samples_present) + " of " +
         plural(report.samples_declared, "sample") + ")";
}

// A value on one line of the text output.
std::string one_line(std::string value) {
  for (char& c : value)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return value;
}

void print_text(const std::string& name, const CodedReader& reader, const StreamReport& report) {
  const CodedFormat& format = reader.format;
  std::printf("%s:\n", name.c_str());
  std::printf("  format:      quartet file, version %u\n", unsigned(reader.version));
  std::printf("  channels:    %d (%s)\n", format.channels,
              format.channels == 1 ? "mono" : "stereo");
  // One channel is coded as a pair of equal channels; its mode means nothing to the listener.
  if (format.channels == 2)
    std::printf("  stereo mode: %s\n", stereo_mode_name(format.stereo_mode));
  std::printf("  bit rate:    %d kbit/s\n", quartet_kbps_of_frame_bytes(format.frame_bytes));
  std::printf("  frame size:  %d bytes (%d samples per channel)\n", format.frame_bytes,
              FRAME_SAMPLES);
  std::printf("  frames:      %s\n", frames_text(report).c_str());
  std::printf("  duration:    %s\n", duration_text(report).c_str());
  std::printf("  delay:       %s\n", plural(uint64_t(format.encoder_delay), "sample").c_str());
  std::printf("  checksums:   %s\n", checksums_text(report.checksums).c_str());
  // Ends the text here when there are no tags, so the note about a damaged tags chunk appears only
  // above tags that were read.
  if (reader.tags.empty()) return;
  std::printf("  tags:%s\n",
              reader.tags_damaged ? " (the tags chunk is damaged; some are lost)" : "");
  for (const Tag& tag : reader.tags)
    std::printf("    %-12s %s\n", (tag.name + ":").c_str(), one_line(tag.value).c_str());
}

// JSON has no value for an unknown number, so null is written rather than the sentinel.
std::string known_or_null(uint64_t value) {
  return value == LENGTH_UNKNOWN ? "null" : std::to_string(value);
}

void print_json(const std::string& path, const CodedReader& reader, const StreamReport& report) {
  const CodedFormat& format = reader.format;
  // The braces are written by hand: the opening one here, the closing one in the final printf.
  // Values go in as finished JSON text, so strings need json_string while numbers, true, false and
  // null do not.
  std::string object = "{";
  json_field(object, "file", json_string(path));
  json_field(object, "version", uint64_t(reader.version));
  json_field(object, "channels", uint64_t(format.channels));
  json_field(object, "stereo_mode",
             format.channels == 2 ? json_string(stereo_mode_name(format.stereo_mode)) : "null");
  json_field(object, "bitrate_kbps", uint64_t(quartet_kbps_of_frame_bytes(format.frame_bytes)));
  json_field(object, "frame_bytes", uint64_t(format.frame_bytes));
  json_field(object, "frames_declared", known_or_null(report.frames_declared));
  json_field(object, "frames_present", frames_present(report));
  json_field(object, "last_frame_cut_short", report.last_cut_short ? "true" : "false");
  json_field(object, "samples_declared", known_or_null(report.samples_declared));
  json_field(object, "samples_present", report.samples_present);
  json_field(object, "sample_rate", uint64_t(SAMPLE_RATE));
  json_field(object, "delay_samples", uint64_t(format.encoder_delay));
  json_field(object, "complete", report.complete ? "true" : "false");
  json_field(object, "checksums", checksums_json(report.checksums));
  // The tags form a nested object, built the same way in a string of its own and closed when it is
  // added.
  std::string tags = "{";
  for (const Tag& tag : reader.tags) json_field(tags, tag.name.c_str(), json_string(tag.value));
  json_field(object, "tags", tags + "}");
  json_field(object, "tags_damaged", reader.tags_damaged ? "true" : "false");
  std::printf("%s}\n", object.c_str());
}

int info_file(const CommandLine& line, const std::string& path) {
  FILE* file = nullptr;
  CodedReader reader;
  std::string why;
  const std::string name = input_name(path);
  const int code = open_coded_input(path, file, reader, why);
  if (code != EXIT_CODE_OK) {
    report_error(name, why);
    return code;
  }
  StreamReport report;
  ChecksumReport checksums;
  // The order matters: the checksums are checked only after the frames have been read, and not at
  // all after a read error.
  const bool read_ok = count_frames(reader, report) && check_coded_frames(reader, checksums);
  report.checksums = checksums.state;
  // Closed before the result is looked at, so both outcomes share it. The printing below uses only
  // what the reader and the report hold in memory.
  close_coded_input(file);
  if (!read_ok) {
    report_error(name, "read error");
    return EXIT_CODE_FAILED;
  }
  measure(reader, report);
  if (line.json)
    print_json(path, reader, report);
  else
    print_text(name, reader, report);
  return EXIT_CODE_OK;
}

}  // namespace

// A failing file does not stop the others, and the first code other than OK is returned. Text
// reports are separated by a blank line; JSON ones follow each other, one object to a line.
int run_info(const CommandLine& line) {
  int first_failure = EXIT_CODE_OK;
  for (size_t i = 0; i < line.inputs.size(); ++i) {
    if (i > 0 && !line.json) std::printf("\n");
    const int code = info_file(line, line.inputs[i]);
    // Once a failure is stored, later codes no longer replace it.
    if (first_failure == EXIT_CODE_OK) first_failure = code;
  }
  return first_failure;
}

}  // namespace quartet
