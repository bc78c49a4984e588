#pragma once

#include "cli_options.h"

namespace quartet {

// `quartet encode`: audio in, quartet file out. Returns the exit code.
int run_encode(const CommandLine& line);

}  // namespace quartet
