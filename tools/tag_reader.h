// The tags of an audio input: the ones libsndfile knows for WAV LIST/INFO,
// AIFF, FLAC and Ogg, and every Vorbis comment of a FLAC file.
#pragma once

#include <sndfile.h>

#include "tags.h"

namespace quartet {

// `fd` is the descriptor libsndfile reads; it is read with pread only, so the
// position libsndfile relies on stays where it is.
TagList read_input_tags(SNDFILE *file, int fd);

// Writes what the output (of libsndfile's `format`) can hold; the tags it
// cannot hold are returned. Before the first sample is written.
TagList write_output_tags(SNDFILE *file, int format, const TagList &tags);

}  // namespace quartet
