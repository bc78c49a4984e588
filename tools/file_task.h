// One input and its output, as a command works on it.
#pragma once

#include <cstdint>
#include <string>

namespace quartet {

struct FileSlot;

// Files worked on at once, at most.
inline constexpr int MAX_JOBS = 64;

struct FileTask {
  std::string input;   // path, or "-"
  std::string output;  // path, or "-"; empty for a command that writes nothing
  bool show_progress = false;
  bool make_directories = false;
  FileSlot* progress_slot = nullptr;  // in a run of several files, its share of the line  // the
                                      // output's directories are created as needed
};

struct FileResult {
  int code = 0;          // the file's exit code
  uint64_t samples = 0;  // audio done, per channel at 44100 Hz
  bool done = false;     // the output is complete (a test: the file passed), damaged or not
};

// The output an input names when none is given: beside it with the
// extension replaced (`.qrt` for encode, `.wav` for decode); "-" for "-".
std::string default_output(const std::string& input, const char* extension);

}  // namespace quartet
