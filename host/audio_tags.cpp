/*
 * Reads tags through libsndfile's string fields and adds a FLAC file's own comments, and on output
 * sorts tags by what can hold them. read_file_tags opens a path and hands the open file to
 * read_input_tags; write_output_tags either sets a field at once or puts the tag in one of three
 * lists for its caller.
 */
#include "audio_tags.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "flac_comments.h"
#include "tag_names.h"

namespace quartet {

namespace {

// libsndfile accepts every field but writes only these: all of them as FLAC
// comments, all but the license into WAV's LIST/INFO, five into AIFF.
bool format_holds(int format, int field) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
      return true;
    case SF_FORMAT_WAV:
      return field != SF_STR_LICENSE;
    case SF_FORMAT_AIFF:
      return field == SF_STR_TITLE || field == SF_STR_COPYRIGHT || field == SF_STR_SOFTWARE ||
             field == SF_STR_ARTIST || field == SF_STR_COMMENT;
    default:
      return false;
  }
}

}  // namespace

TagList read_input_tags(SNDFILE* file, int fd, std::vector<std::string>& read_as_latin1) {
  TagList tags;
  for (const TagName& row : tag_names())
    if (row.sndfile != 0)
      if (const char* value = sf_get_string(file, row.sndfile); value && *value)
        set_tag(tags, row.file, value);
  // Runs after the libsndfile fields so that the file's own comments replace them by name; the
  // lseek probe leaves out pipes, which pread cannot read.
  if (fd >= 0 && lseek(fd, 0, SEEK_CUR) >= 0) read_flac_comments(fd, tags);
  for (Tag& tag : tags)
    if (!is_utf8(tag.value)) {
      tag.value = utf8_or_latin1(tag.value);
      read_as_latin1.push_back(tag.name);
    }
  return tags;
}

bool read_file_tags(const std::string& path, TagList& tags,
                    std::vector<std::string>& read_as_latin1, std::string& why) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = errno == ENOENT ? "no such file" : std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  SF_INFO info{};
  // SF_FALSE leaves the descriptor with this function, so it is closed below whether or not
  // libsndfile accepts the file.
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
  if (file) {
    tags = read_input_tags(file, fd, read_as_latin1);
    sf_close(file);
  } else {
    why = "not a recognised audio file";
  }
  close(fd);
  return file != nullptr;
}

OutputTags write_output_tags(SNDFILE* file, int format, bool rewritable, const TagList& tags) {
  OutputTags out;
  const bool flac = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
  for (const Tag& tag : tags) {
    const TagName* row = tag_name_of_file(tag.name);
    const int field = row ? row->sndfile : 0;
    const bool held = file && ((flac && rewritable) || (field != 0 && format_holds(format, field)));
    // The order decides the list: a tag the format cannot hold counts as not held even when its
    // text is not UTF-8 either.
    if (!held)
      out.not_held.push_back(tag);
    else if (!is_utf8(tag.value))
      out.not_text.push_back(tag);
    else if (flac && rewritable)
      out.flac_comments.push_back(tag);
    else if (sf_set_string(file, field, tag.value.c_str()) != 0)
      out.not_held.push_back(tag);
  }
  return out;
}

}  // namespace quartet
