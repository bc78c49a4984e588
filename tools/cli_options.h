// The command line: `quartet encode|decode|test|info|help ...`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/input_options.h"
#include "options.h"
#include "tags.h"

namespace quartet {

enum class Command { none, encode, decode, test, info };

struct CommandLine {
  Command command = Command::none;
  std::vector<std::string> inputs;
  std::string output;       // one output named (-o, or IN OUT); empty: each input's own
  std::string output_dir;   // -d: each input's output under it, by the name given
  int32_t kbps = 0;         // valid after parsing an encode command
  int32_t stereo_mode = 0;  // 0: the encoder's choice for the rate
  int32_t encoder = default_encoder();
  int32_t jobs = 0;  // files at once; 0: one per core
  RawFormat raw;
  bool raw_output = false;  // decode to headerless 16-bit little-endian PCM
  int32_t output_rate = 0;  // decode resampled to this rate; 0: as coded, 44100 Hz
  TagList tags;             // given on the command line; they win over the input's
  bool no_resample = false;
  bool downmix = false;  // more than two channels mixed to stereo
  bool quiet = false;
  bool verbose = false;  // what was chosen for each file, on standard error
  bool force = false;
  bool strict = false;              // a damaged stream fails without output
  bool reference_decoding = false;  // decode as the library's exports do, bit for bit
  bool json = false;                // info as JSON
};

// Returns -1 when a command is to be run, else the exit code (0 after
// --help, help or --version). Messages go to standard output or standard error.
int parse_command_line(int argc, char** argv, CommandLine& line);

}  // namespace quartet
