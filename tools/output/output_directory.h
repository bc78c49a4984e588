// Outputs under one directory (-d): each input's name as given, kept below it.
#pragma once

#include <string>

namespace quartet {

// `input`'s output under `dir`: the name as given (a name from the root
// without its leading '/'), its extension replaced. Empty, with the cause in
// `why`, for standard input and for a name that leads out of `dir` ("..").
std::string output_in_directory(const std::string& dir, const std::string& input,
                                const char* extension, std::string& why);

// Creates the directories `output` lies in, as `mkdir -p` does. Returns an
// exit code; on failure `why` holds the cause.
int make_output_directories(const std::string& output, std::string& why);

}  // namespace quartet
