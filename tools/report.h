// The tool's one-line messages on standard error, each naming the file concerned.
#pragma once

#include <string>

#include "messages.h"
#include "tags.h"

namespace quartet {

// "-" is shown as "standard input" or "standard output".
std::string input_name(const std::string& path);
std::string output_name(const std::string& path);

// "title, artist"; "none" for no tags.
std::string tag_list_names(const TagList& tags);

// What a failure under --strict leaves of the output, appended to its cause:
// nothing of a file, but standard output keeps what it was already sent.
std::string strict_output_left(const std::string& output);

// "quartet: NAME: cause"
void report_error(const std::string& name, const std::string& cause);
// "quartet: NAME: warning: cause"
void report_warning(const std::string& name, const std::string& cause);
// "quartet: NAME: note: text"
void report_note(const std::string& name, const std::string& text);
// "quartet: NAME: what: choice", for -v
void report_choice(const std::string& name, const std::string& what, const std::string& choice);
// "quartet: message" (no file involved)
void report_usage_error(const std::string& message);

}  // namespace quartet
