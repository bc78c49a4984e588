// Many files in one call, spread over worker threads, each to its own output.
#pragma once

#include "cli_options.h"
#include "file_task.h"

namespace quartet {

using FileRunner = void (*)(const CommandLine& line, const FileTask& task, FileResult& result);

// Runs `run_one` for every input on up to line.jobs threads (0: one per
// core; fewer where the system cannot start them), a single file on this
// thread with its progress line. With several files, prints a total line
// (not with -q): how many were done (`verb`) and how many failed. Returns the
// exit code of the first file that failed, in the order given.
int run_batch(const CommandLine& line, const char* verb, const char* extension, FileRunner run_one);

}  // namespace quartet
