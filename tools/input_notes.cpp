#include "input_notes.h"

#include <cstring>

#include "codec_params.h"

namespace quartet {

namespace {

// Bits per sample of an integer or float subformat above 16; 0 for the rest
// (16 bits and fewer, and compressed formats that carry no word length).
int deeper_than_16(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_24:
      return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 32;
    case SF_FORMAT_DOUBLE:
      return 64;
    default:
      return 0;
  }
}

std::string depth_name(int format) {
  const int sub = format & SF_FORMAT_SUBMASK;
  const std::string bits = std::to_string(deeper_than_16(format)) + "-bit";
  return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE ? bits + " float" : bits;
}

}  // namespace

std::vector<std::string> input_notes(const AudioInput &in) {
  std::vector<std::string> notes;
  if (in.source_channels > in.channels)
    notes.push_back("mixed " + std::to_string(in.source_channels) + " channels down to stereo");
  if (in.source_rate != SAMPLE_RATE)
    notes.push_back("resampled from " + std::to_string(in.source_rate) + " Hz to " +
                    std::to_string(SAMPLE_RATE) + " Hz");
  if (deeper_than_16(in.source_format))
    notes.push_back("reduced from " + depth_name(in.source_format) + " to 16-bit");
  return notes;
}

bool header_cut_short(SNDFILE *file) {
  char log[8192] = {};
  sf_command(file, SFC_GET_LOG_INFO, log, sizeof log - 1);
  // A short read before the header's end; one after it belongs to the samples.
  const char *short_read = std::strstr(log, "short count");
  const char *end = std::strstr(log, "\nEnd");
  return short_read && (!end || short_read < end);
}

}  // namespace quartet
