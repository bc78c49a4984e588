// Output files that appear whole or not at all: written to a file without a
// name in the target's directory and linked into place on success, so that
// not even a kill leaves anything behind; where the file system cannot, to a
// hidden temporary file beside the target, renamed over it. A link is written
// through (the file it leads to is replaced, never the link); standard output,
// a descriptor named through /proc or /dev/fd, and existing non-regular files
// (devices, pipes) are written directly.
#pragma once

#include <cstdio>
#include <string>

namespace quartet {

struct SafeOutput {
  std::string target;  // path, or "-" for standard output; links followed
  std::string temp;    // temporary path while writing; empty when writing directly
  bool force = false;
  bool direct = false;
  bool unnamed = false;  // the file has no name until it is committed
  int descriptor = -1;   // this process's descriptor that `target` names, written directly
  FILE* file = nullptr;
  int pending_slot = -1;  // where an interrupt finds `temp`
};

// Checks the target before any work is done: it may not be the input
// (`input_fd`, under any name) nor, without force, an existing file. Returns
// an exit code; on failure `why` holds the cause.
int prepare_output(SafeOutput& out, const std::string& path, bool force, int input_fd,
                   std::string& why);

// Creates the file to write into (out.file). Returns an exit code.
int open_output(SafeOutput& out, std::string& why);

// Flushes, closes and moves the finished file into place. Returns an exit code.
int commit_output(SafeOutput& out, std::string& why);

// Closes and removes the temporary file; safe to call at any point.
void abandon_output(SafeOutput& out);

// Removes a pending temporary file when the process is interrupted (an
// interrupt the caller ignores stays ignored), and makes a write past the
// file-size limit fail as any write does.
void install_interrupt_cleanup();

// Removes the pending temporary file, if any, when a command is cut short.
void remove_pending_output();

}  // namespace quartet
