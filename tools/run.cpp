#include "run.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <sstream>
#include <string>

#include "cli_options.h"
#include "commands/decode_command.h"
#include "commands/encode_command.h"
#include "commands/info_command.h"
#include "exit_codes.h"
#include "output/safe_output.h"
#include "report.h"

namespace quartet {

namespace {

// Help and version texts come through iostreams; they go out with everything
// else on standard output, where a failure is seen with its cause.
int parse_through_stdout(int argc, char** argv, CommandLine& line) {
  std::ostringstream texts;
  struct Redirect {  // put back also when parsing throws
    std::streambuf* standard;
    ~Redirect() { std::cout.rdbuf(standard); }
  } redirect{std::cout.rdbuf(texts.rdbuf())};
  const int parsed = parse_command_line(argc, argv, line);
  const std::string text = texts.str();
  std::fwrite(text.data(), 1, text.size(), stdout);
  return parsed;
}

int run_command(int argc, char** argv) {
  CommandLine line;
  const int parsed = parse_through_stdout(argc, argv, line);
  if (parsed >= 0) return parsed;
  install_interrupt_cleanup();
  switch (line.command) {
    case Command::encode:
      return run_encode(line);
    case Command::decode:
      return run_decode(line);
    case Command::test:
      return run_test(line);
    default:
      return run_info(line);
  }
}

// What stdio and iostreams still hold is written out here: a command whose
// standard output did not reach its destination has failed, whatever it said.
int finish_standard_output(int code) {
  errno = 0;
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  const int write_errno = errno;
  const bool closed = std::fclose(stdout) == 0;
  // A command that failed has said so already.
  if ((written && closed) || (code != EXIT_CODE_OK && code != EXIT_CODE_DAMAGED)) return code;
  if (!written && write_errno) errno = write_errno;
  report_error(output_name("-"), write_failed_cause());
  return EXIT_CODE_FAILED;
}

// A command cut short by an exception leaves no output behind and says why in one line.
int cut_short(const char* cause) {
  remove_pending_output();
  std::fprintf(stderr, "quartet: %s\n", cause);
  return EXIT_CODE_FAILED;
}

}  // namespace

int run(int argc, char** argv) {
  int code;
  try {
    code = run_command(argc, argv);
  } catch (const std::bad_alloc&) {
    code = cut_short("out of memory");
  } catch (const std::exception& error) {
    code = cut_short(error.what());
  } catch (...) {
    code = cut_short("unexpected failure");
  }
  return finish_standard_output(code);
}

}  // namespace quartet
