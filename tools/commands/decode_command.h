#pragma once

#include "cli_options.h"

namespace quartet {

// `quartet decode`: quartet file in, 16-bit audio out. Returns the exit code.
int run_decode(const CommandLine& line);

// `quartet test`: decodes without writing; damage fails. Returns the exit code.
int run_test(const CommandLine& line);

}  // namespace quartet
