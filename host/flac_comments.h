// The Vorbis comment block of a native FLAC file, read and written here:
// libsndfile reads and writes only its fixed set of string fields, and a
// FLAC file holds any number of named comments.
#pragma once

#include "tags.h"

namespace quartet {

// Every comment of the file at `fd` (a later one of a name over an earlier
// one), read with pread only; nothing when it holds no FLAC.
void read_flac_comments(int fd, TagList& tags);

// Gives the complete FLAC file at `fd` (as libsndfile closed it) a comment
// block holding `tags`, in their order, in place of its own, whose vendor
// string it keeps; the frames behind it move as far as the block grows or
// shrinks. Other metadata blocks stay as they are. False with errno set on a
// read or write error, or when the file is no FLAC or the tags pass what a
// block holds (16 MiB).
bool write_flac_comments(int fd, const TagList& tags);

}  // namespace quartet
