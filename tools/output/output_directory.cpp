/*
 * Maps an input name to an output path below a chosen directory, and creates the directories that
 * an output path needs. Failures put their cause in `why`.
 */
#include "output_directory.h"

#include <filesystem>
#include <system_error>

#include "exit_codes.h"
#include "file_task.h"

namespace quartet {

std::string output_in_directory(const std::string& dir, const std::string& input,
                                const char* extension, std::string& why) {
  if (input == "-") {
    why = "it has no name to keep under the output directory (name its output with -o)";
    return "";
  }
  // Normalising folds inner "..", so "a/../b.wav" becomes "b.wav" while "../b.wav" still begins
  // with "..". A name left with its root would replace `dir` when joined to it below.
  std::filesystem::path name = std::filesystem::path(input).lexically_normal().relative_path();
  // Refused rather than stripped: two inputs would meet under one name, and
  // the user sees where each output goes.
  if (name.empty() || *name.begin() == "..") {
    why = "its name leads out of the output directory; give it from within the current directory";
    return "";
  }
  return default_output((std::filesystem::path(dir) / name).string(), extension);
}

int make_output_directories(const std::string& output, std::string& why) {
  const std::filesystem::path parent = std::filesystem::path(output).parent_path();
  std::error_code failed;
  if (parent.empty() || std::filesystem::is_directory(parent, failed)) return EXIT_CODE_OK;
  // This call sets `failed` afresh, so an error from the check above is not reported. Its return
  // value is no test of success: it is false also when the directory already exists.
  std::filesystem::create_directories(parent, failed);
  if (!failed) return EXIT_CODE_OK;
  why = "cannot create the directory " + parent.string() + ": " + failed.message();
  return EXIT_CODE_CANNOT_WRITE;
}

}  // namespace quartet
