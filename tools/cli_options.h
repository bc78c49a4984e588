// The command line: `quartet encode|decode|info ...`.
#pragma once

#include <cstdint>
#include <string>

namespace quartet {

enum class Command { none, encode, decode, info };

struct CommandLine {
  Command command = Command::none;
  std::string input;
  std::string output;
  int32_t kbps = 0;         // valid after parsing an encode command
  int32_t stereo_mode = 0;  // 0: the encoder's choice for the rate
  int32_t encoder = 1;      // ENCODER_PERCEPTUAL
  bool no_resample = false;
  bool quiet = false;
  bool force = false;
  bool strict = false;  // a damaged stream fails without output
  bool json = false;    // info as JSON
};

// Returns -1 when a command is to be run, else the exit code (0 after
// --help or --version). Messages go to standard output or standard error.
int parse_command_line(int argc, char **argv, CommandLine &line);

}  // namespace quartet
