// The tags of audio files as libsndfile reads and writes them, with every
// Vorbis comment of a FLAC file besides (libsndfile knows only its fixed set
// of string fields).
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

#include "tags.h"

namespace quartet {

// The tags of an input: those libsndfile knows for WAV LIST/INFO, AIFF, FLAC
// and Ogg, and every comment of a FLAC file. `fd` is the descriptor
// libsndfile reads; it is read with pread only, so the position libsndfile
// relies on stays where it is. Text that is not UTF-8 is read as Latin-1; the
// names of those tags go into `read_as_latin1`.
TagList read_input_tags(SNDFILE* file, int fd, std::vector<std::string>& read_as_latin1);

// The same of the audio file at `path`; false with the cause in `why` when it
// cannot be opened or is no audio libsndfile knows.
bool read_file_tags(const std::string& path, TagList& tags,
                    std::vector<std::string>& read_as_latin1, std::string& why);

// What an output keeps of the tags, and what it does not take: those its
// format cannot hold, and those whose text is not UTF-8 (libsndfile and
// libFLAC cannot take them safely).
struct OutputTags {
  TagList flac_comments;  // for write_flac_comments, once the FLAC output is complete
  TagList not_held;
  TagList not_text;
};

// Sets the fields libsndfile writes in an output of its `format` (before the
// first sample is written). A FLAC output that can be rewritten once complete
// (`rewritable`) keeps every tag as a comment, written then.
OutputTags write_output_tags(SNDFILE* file, int format, bool rewritable, const TagList& tags);

}  // namespace quartet
