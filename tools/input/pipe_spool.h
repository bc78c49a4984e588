// Some formats (FLAC among them) are read by libsndfile only from a file it
// can seek in, and others are read safely only there. Such a stream arriving
// on a pipe is first copied into an unnamed temporary file.
#pragma once

#include <string>

namespace quartet {

// When `fd` is a pipe whose stream needs seeking, replaces it with a
// temporary file holding the whole stream, positioned at its start, and sets
// `owned` (the caller closes the new descriptor). Otherwise leaves both alone.
// Returns an exit code; on failure `why` holds the cause.
int spool_if_unseekable_format(int& fd, bool& owned, std::string& why);

}  // namespace quartet
