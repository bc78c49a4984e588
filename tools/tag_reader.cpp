/*
 * Collects the tags of an audio input and writes tags to an output, returning those that did not
 * go in. Reading asks libsndfile for its fixed fields, then walks a FLAC file's metadata blocks
 * for the comments those fields do not cover, and converts text last so that both sources get the
 * same treatment. Writing looks tags up by name in the same field table, so a name outside it
 * counts as not held.
 */
#include "tag_reader.h"

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "input/read_at.h"
#include "little_endian.h"

namespace quartet {

namespace {

struct StringField {
  int id;
  const char *name;
};

// libsndfile's fields under the names Vorbis comments use.
constexpr StringField FIELDS[] = {
    {SF_STR_TITLE, "title"},       {SF_STR_ARTIST, "artist"},           {SF_STR_ALBUM, "album"},
    {SF_STR_DATE, "date"},         {SF_STR_TRACKNUMBER, "tracknumber"}, {SF_STR_GENRE, "genre"},
    {SF_STR_COMMENT, "comment"},   {SF_STR_COPYRIGHT, "copyright"},     {SF_STR_LICENSE, "license"},
    {SF_STR_SOFTWARE, "software"},
};

constexpr uint8_t FLAC_VORBIS_COMMENT = 4;
// A FLAC block length has 24 bits and can claim almost 16 MiB; a comment block above this limit is
// given up before memory is allocated for it.
constexpr uint32_t MAX_COMMENT_BLOCK = 1u << 20;

void parse_vorbis_comments(const std::vector<uint8_t> &block, TagList &tags) {
  size_t at = 0;
  auto take_u32 = [&](uint32_t &value) {
    if (block.size() - at < 4) return false;
    value = get_u32(block.data() + at);
    at += 4;
    return true;
  };
  uint32_t vendor = 0, count = 0;
  // Lengths are compared with what is left, not added to the offset, so a huge value cannot
  // overflow; the offset stays within the block, so the subtraction cannot wrap.
  if (!take_u32(vendor) || vendor > block.size() - at) return;
  at += vendor;
  if (!take_u32(count)) return;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    // A comment running past the end stops the parse, and the tags read before it are kept.
    if (!take_u32(length) || length > block.size() - at) return;
    Tag tag;
    if (parse_tag(std::string(reinterpret_cast<const char *>(block.data() + at), length), tag))
      set_tag(tags, tag.name, tag.value);
    at += length;
  }
}

// The metadata blocks of a native FLAC file, up to its Vorbis comment block.
void read_flac_comments(int fd, TagList &tags) {
  uint8_t magic[4];
  if (!read_at(fd, 0, magic, 4) || std::string(reinterpret_cast<char *>(magic), 4) != "fLaC")
    return;
  off_t at = 4;
  // The bound ends the walk in a file whose blocks do not set the last-block flag.
  for (int blocks = 0; blocks < 1024; ++blocks) {
    uint8_t header[4];
    if (!read_at(fd, at, header, 4)) return;
    // Big-endian, unlike the lengths inside the comment block: header bytes 04 00 01 00 mean type
    // 4 with 256 bytes following.
    const uint32_t length = uint32_t(header[1]) << 16 | uint32_t(header[2]) << 8 | header[3];
    if ((header[0] & 0x7F) == FLAC_VORBIS_COMMENT) {
      if (length > MAX_COMMENT_BLOCK) return;
      std::vector<uint8_t> block(length);
      if (read_at(fd, at + 4, block.data(), length)) parse_vorbis_comments(block, tags);
      return;
    }
    if (header[0] & 0x80) return;  // the last block
    at += 4 + off_t(length);
  }
}

// libsndfile accepts every field but writes only these: all of them as FLAC
// comments, all but the license into WAV's LIST/INFO, five into AIFF.
bool format_holds(int format, int id) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
      return true;
    case SF_FORMAT_WAV:
      return id != SF_STR_LICENSE;
    case SF_FORMAT_AIFF:
      return id == SF_STR_TITLE || id == SF_STR_COPYRIGHT || id == SF_STR_SOFTWARE ||
             id == SF_STR_ARTIST || id == SF_STR_COMMENT;
    default:
      return false;
  }
}

}  // namespace

TagList read_input_tags(SNDFILE *file, int fd, std::vector<std::string> &read_as_latin1) {
  TagList tags;
  for (const StringField &field : FIELDS)
    if (const char *value = sf_get_string(file, field.id); value && *value)
      set_tag(tags, field.name, value);
  // Reading at an offset needs a seekable descriptor; for a pipe only libsndfile's fields are
  // used.
  if (fd >= 0 && lseek(fd, 0, SEEK_CUR) >= 0) read_flac_comments(fd, tags);
  for (Tag &tag : tags)
    if (!is_utf8(tag.value)) {
      tag.value = utf8_or_latin1(tag.value);
      read_as_latin1.push_back(tag.name);
    }
  return tags;
}

DroppedTags write_output_tags(SNDFILE *file, int format, const TagList &tags) {
  DroppedTags dropped;
  for (const Tag &tag : tags) {
    const StringField *field = nullptr;
    for (const StringField &candidate : FIELDS)
      if (tag.name == candidate.name) field = &candidate;
    // Without an open file, every tag is returned as not held.
    const bool held = file && field && format_holds(format, field->id);
    if (!held)
      dropped.not_held.push_back(tag);
    else if (!is_utf8(tag.value))
      dropped.not_text.push_back(tag);
    else if (sf_set_string(file, field->id, tag.value.c_str()) != 0)
      dropped.not_held.push_back(tag);
  }
  return dropped;
}

}  // namespace quartet
