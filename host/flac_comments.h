// The Vorbis comment block of a native FLAC file, read here: libsndfile
// reads only its fixed set of string fields, and a FLAC file holds any
// number of named comments.
#pragma once

#include "tags.h"

namespace quartet {

// Every comment of the file at `fd` (a later one of a name over an earlier
// one), read with pread only; nothing when it holds no FLAC.
void read_flac_comments(int fd, TagList &tags);

}  // namespace quartet
