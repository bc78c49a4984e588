// Opening a file to read, the same way for audio and for quartet files.
#pragma once

#include <string>

namespace quartet {

// Opens `path` read-only, or takes standard input for "-". A named directory
// is refused. Returns an exit code; on failure `why` holds the cause and
// nothing stays open.
int open_input_fd(const std::string& path, int& fd, std::string& why);

// EXIT_CODE_NO_INPUT with "is a directory" when `fd` is one, else EXIT_CODE_OK.
int refuse_directory(int fd, std::string& why);

}  // namespace quartet
