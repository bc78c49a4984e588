#pragma once

#include "cli_options.h"

namespace quartet {

// `quartet info`: describes a quartet file on standard output. Returns the exit code.
int run_info(const CommandLine& line);

}  // namespace quartet
