/*
 * Opens a coded stream from a path, or from standard input for "-", and returns an exit code with
 * the cause in words; a failed open leaves `file` null.
 */
#include "coded_input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "exit_codes.h"

namespace quartet {

int open_coded_input(const std::string &path, FILE *&file, CodedReader &reader, std::string &why) {
  file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) {
    why = errno == ENOENT ? "no such file" : std::string("cannot open: ") + std::strerror(errno);
    return EXIT_CODE_NO_INPUT;
  }
  struct stat info;
  // On POSIX systems fopen may open a directory for reading and fail only at the read, so the type
  // is checked here.
  if (fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
    close_coded_input(file);
    why = "is a directory";
    return EXIT_CODE_NO_INPUT;
  }
  if (open_coded_file(reader, file, why)) return EXIT_CODE_OK;
  const int code = reader.version > CODED_FILE_VERSION ? EXIT_CODE_UNSUPPORTED : EXIT_CODE_BAD_INPUT;
  close_coded_input(file);
  return code;
}

void close_coded_input(FILE *&file) {
  if (file && file != stdin) std::fclose(file);
  file = nullptr;
}

}  // namespace quartet
