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

struct InfoItem {
  const char* id;
  const char* name;
};

// The WAV INFO items that carry tags, under the names Vorbis comments use.
constexpr InfoItem INFO_ITEMS[] = {
    {"INAM", "title"},       {"IART", "artist"},      {"IPRD", "album"}, {"ICRD", "date"},
    {"ITRK", "tracknumber"}, {"IPRT", "tracknumber"}, {"IGNR", "genre"}, {"ICMT", "comment"},
    {"ICOP", "copyright"},   {"ISFT", "software"},
};

// libsndfile reads an INFO item into a buffer of 2048 bytes, its pad byte and a
// terminator included, and skips a longer one (found by trying lengths).
constexpr int INFO_ITEM_MAX_BYTES = 2046;

// The tags libsndfile skipped as too long, as its log tells ("*** IART : 3000
// (too big)"); it stops reading their LIST there.
std::string tags_too_long(SNDFILE* file) {
  char log[8192] = {};
  sf_command(file, SFC_GET_LOG_INFO, log, sizeof log - 1);
  std::string names;
  for (const char* at = std::strstr(log, "*** "); at; at = std::strstr(at + 4, "*** ")) {
    const char* end = std::strchr(at, '\n');
    if (std::string(at, end ? end : at + std::strlen(at)).find("(too big)") == std::string::npos)
      continue;
    for (const InfoItem& item : INFO_ITEMS)
      if (std::strncmp(at + 4, item.id, 4) == 0)
        names += (names.empty() ? "" : ", ") + std::string(item.name);
  }
  return names;
}

}  // namespace

std::vector<std::string> input_notes(const AudioInput& in) {
  std::vector<std::string> notes;
  if (in.source_channels > in.channels)
    notes.push_back("mixed " + std::to_string(in.source_channels) + " channels down to stereo");
  if (in.source_rate != SAMPLE_RATE)
    notes.push_back("resampled from " + std::to_string(in.source_rate) + " Hz to " +
                    std::to_string(SAMPLE_RATE) + " Hz");
  if (deeper_than_16(in.source_format))
    notes.push_back("reduced from " + depth_name(in.source_format) + " to 16-bit");
  if (in.source.tags_cut_off) notes.push_back("the tags after the audio are cut off and lost");
  if (const std::string names = tags_too_long(in.source.file); !names.empty())
    notes.push_back("tags longer than libsndfile reads (" + std::to_string(INFO_ITEM_MAX_BYTES) +
                    " bytes) are lost, and those after them in their list: " + names);
  return notes;
}

bool header_cut_short(SNDFILE* file) {
  char log[8192] = {};
  sf_command(file, SFC_GET_LOG_INFO, log, sizeof log - 1);
  // A short read before the header's end; one after it belongs to the samples.
  const char* short_read = std::strstr(log, "short count");
  const char* end = std::strstr(log, "\nEnd");
  return short_read && (!end || short_read < end);
}

}  // namespace quartet
