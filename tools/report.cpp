/*
 * Composes the tool's one-line messages and the names used in them, and hands each message to
 * write_message as one complete string ending in a newline. That call holds the message lock and
 * clears a run's progress line, so messages from several workers come out whole.
 */
#include "report.h"

#include <cstdio>

#include "progress.h"

namespace quartet {

std::string input_name(const std::string& path) { return path == "-" ? "standard input" : path; }

std::string output_name(const std::string& path) { return path == "-" ? "standard output" : path; }

std::string tag_list_names(const TagList& tags) {
  std::string names;
  // The separator is chosen while names is still empty or not, so it goes between names and does
  // not lead the list.
  for (const Tag& tag : tags) names += (names.empty() ? "" : ", ") + tag.name;
  return names.empty() ? "none" : names;
}

std::string strict_output_left(const std::string& output) {
  return output == "-" ? "; what went to standard output stays there" : "; no output written";
}

void report_error(const std::string& name, const std::string& cause) {
  write_message("quartet: " + name + ": " + cause + "\n");
}

void report_warning(const std::string& name, const std::string& cause) {
  write_message("quartet: " + name + ": warning: " + cause + "\n");
}

void report_note(const std::string& name, const std::string& text) {
  write_message("quartet: " + name + ": note: " + text + "\n");
}

void report_choice(const std::string& name, const std::string& what, const std::string& choice) {
  write_message("quartet: " + name + ": " + what + ": " + choice + "\n");
}

void report_usage_error(const std::string& message) { write_message("quartet: " + message + "\n"); }

}  // namespace quartet
