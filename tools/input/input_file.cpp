/*
 * Opens an input for reading and reports failure as an exit code with a cause.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "exit_codes.h"

namespace quartet {

int open_input_fd(const std::string& path, int& fd, std::string& why) {
  if (path == "-") {
    fd = STDIN_FILENO;
    return EXIT_CODE_OK;
  }
  fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = errno == ENOENT ? "no such file" : std::string("cannot open: ") + std::strerror(errno);
    return EXIT_CODE_NO_INPUT;
  }
  // A read-only open succeeds on a directory too, so the descriptor has to be asked what it is.
  const int code = refuse_directory(fd, why);
  if (code != EXIT_CODE_OK) close(fd);
  return code;
}

int refuse_directory(int fd, std::string& why) {
  struct stat info;
  // A failed fstat passes: only a confirmed directory is refused.
  if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) return EXIT_CODE_OK;
  why = "is a directory";
  return EXIT_CODE_NO_INPUT;
}

}  // namespace quartet
