// The tags of an audio input: the ones libsndfile knows for WAV LIST/INFO,
// AIFF, FLAC and Ogg, and every Vorbis comment of a FLAC file.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

#include "tags.h"

namespace quartet {

// `fd` is the descriptor libsndfile reads; it is read with pread only, so the
// position libsndfile relies on stays where it is. Text that is not UTF-8 is
// read as Latin-1; the names of those tags go into `read_as_latin1`.
TagList read_input_tags(SNDFILE *file, int fd, std::vector<std::string> &read_as_latin1);

// The tags an output did not take: those its format cannot hold, and those
// whose text is not UTF-8 (libsndfile and libFLAC cannot take them safely).
struct DroppedTags {
  TagList not_held;
  TagList not_text;
};

// Writes what the output (of libsndfile's `format`) can hold. Before the first
// sample is written.
DroppedTags write_output_tags(SNDFILE *file, int format, const TagList &tags);

}  // namespace quartet
