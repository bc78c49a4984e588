// The texts of `quartet help`: the overview, each command's examples and the
// exit codes.
#pragma once

#include <string>

namespace quartet {

// What `quartet`, `quartet help` and `quartet --help` show.
std::string overview_text();

// Examples for the command's --help, followed by the exit codes.
std::string encode_footer();
std::string decode_footer();
std::string test_footer();
std::string info_footer();

}  // namespace quartet
