// Pieces of JSON text for the tool's machine-readable output.
#pragma once

#include <cstdint>
#include <string>

namespace quartet {

// A JSON string literal, quotes included; bytes that are not valid UTF-8 are
// replaced by U+FFFD so that the output always parses.
std::string json_string(const std::string& text);

// Appends `"name": value` to an object under construction ("{" or "{...").
void json_field(std::string& object, const char* name, const std::string& value_text);
void json_field(std::string& object, const char* name, uint64_t value);

}  // namespace quartet
