#include "run.h"

#include "cli_options.h"
#include "decode_command.h"
#include "encode_command.h"
#include "info_command.h"
#include "safe_output.h"

namespace quartet {

int run(int argc, char **argv) {
  CommandLine line;
  const int parsed = parse_command_line(argc, argv, line);
  if (parsed >= 0) return parsed;
  install_interrupt_cleanup();
  switch (line.command) {
    case Command::encode: return run_encode(line);
    case Command::decode: return run_decode(line);
    default: return run_info(line);
  }
}

}  // namespace quartet
