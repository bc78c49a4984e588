#pragma once

namespace quartet {

// The whole tool: parses the command line and runs the command. Returns the exit code.
int run(int argc, char** argv);

}  // namespace quartet
