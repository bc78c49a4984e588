// Opens a quartet file (or standard input) and reads its header.
#pragma once

#include <cstdio>
#include <string>

#include "coded_file.h"

namespace quartet {

// Returns an exit code; on failure `why` holds the cause and nothing stays open.
int open_coded_input(const std::string& path, FILE*& file, CodedReader& reader, std::string& why);
void close_coded_input(FILE*& file);

}  // namespace quartet
