// The names of tags in each form the front ends meet them, one row per name:
// the coded file's (Vorbis comment names in lower case, as the tool keeps
// them, and the keys of the Python module's tag dictionaries), libsndfile's
// string fields, and GStreamer's tags by the strings GStreamer names them
// with (converting their values is the plug-in's own business).
#pragma once

#include <span>
#include <string>

namespace quartet {

struct TagName {
  const char* file;
  int sndfile;      // libsndfile's SF_STR_* field; 0 for none
  const char* gst;  // null for none
  // A tag GStreamer holds as a number: the format of its text in the file,
  // and the unit written after the number.
  const char* number_format = "%g";
  const char* unit = "";
};

// Where two rows share a name of the file, the first is the one a file's tag
// becomes.
std::span<const TagName> tag_names();

// The first row of a file's tag name, of a GStreamer tag; null when there is
// none.
const TagName* tag_name_of_file(const std::string& name);
const TagName* tag_name_of_gst(const char* tag);

}  // namespace quartet
