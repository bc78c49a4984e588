/*
 * Turns a path into a stdio stream with its header already read, leaving the caller a stream to
 * close only on success.
 */
#include "coded_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "exit_codes.h"
#include "input_file.h"

namespace quartet {

int open_coded_input(const std::string& path, FILE*& file, CodedReader& reader, std::string& why) {
  file = nullptr;
  int fd = -1;
  int code = open_input_fd(path, fd, why);
  // A directory given as standard input (`< dir`) is refused too.
  if (code == EXIT_CODE_OK && fd == STDIN_FILENO) code = refuse_directory(fd, why);
  if (code != EXIT_CODE_OK) return code;
  file = fd == STDIN_FILENO ? stdin : fdopen(fd, "rb");
  if (!file) {
    why = std::string("cannot open: ") + std::strerror(errno);
    // No stream took the descriptor over, so it is closed here, after the message because close
    // may change errno.
    close(fd);
    return EXIT_CODE_NO_INPUT;
  }
  if (open_coded_file(reader, file, why)) return EXIT_CODE_OK;
  code = reader.version > CODED_FILE_VERSION ? EXIT_CODE_UNSUPPORTED : EXIT_CODE_BAD_INPUT;
  close_coded_input(file);
  return code;
}

// Standard input stays open, and the null left behind makes a second call do nothing.
void close_coded_input(FILE*& file) {
  if (file && file != stdin) std::fclose(file);
  file = nullptr;
}

}  // namespace quartet
