#include "report.h"

#include <cstdio>

namespace quartet {

std::string input_name(const std::string &path) { return path == "-" ? "standard input" : path; }

std::string output_name(const std::string &path) { return path == "-" ? "standard output" : path; }

std::string tag_list_names(const TagList &tags) {
  std::string names;
  for (const Tag &tag : tags) names += (names.empty() ? "" : ", ") + tag.name;
  return names.empty() ? "none" : names;
}

std::string strict_output_left(const std::string &output) {
  return output == "-" ? "; what went to standard output stays there" : "; no output written";
}

void report_error(const std::string &name, const std::string &cause) {
  std::fprintf(stderr, "quartet: %s: %s\n", name.c_str(), cause.c_str());
}

void report_warning(const std::string &name, const std::string &cause) {
  std::fprintf(stderr, "quartet: %s: warning: %s\n", name.c_str(), cause.c_str());
}

void report_note(const std::string &name, const std::string &text) {
  std::fprintf(stderr, "quartet: %s: note: %s\n", name.c_str(), text.c_str());
}

void report_choice(const std::string &name, const std::string &what, const std::string &choice) {
  std::fprintf(stderr, "quartet: %s: %s: %s\n", name.c_str(), what.c_str(), choice.c_str());
}

void report_usage_error(const std::string &message) {
  std::fprintf(stderr, "quartet: %s\n", message.c_str());
}

}  // namespace quartet
