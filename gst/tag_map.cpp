/*
 * Converts between GStreamer tag lists and the file's name and value pairs, led in both directions
 * by the rows of tag_names(). Reading walks the list tag by tag: extended comments are split into
 * name and value, other tags are looked up by row and turned to text by value_text. Writing finds
 * the row by name and lets add_typed parse the text into the type registered for the tag. What has
 * no row or does not parse becomes an extended comment, which the reading side can split again.
 */
#include "tag_map.h"

#include <cstdlib>
#include <string>

#include "tag_names.h"

namespace quartet::gst {

namespace {

// The first row of a file's name, when GStreamer has its tag.
const TagName* row_of_file(const std::string& name) {
  // The first row with this name and a GStreamer tag settles the result: when that tag is not
  // registered it is null, and later rows of the name are not tried.
  for (const TagName& row : tag_names())
    if (row.gst != nullptr && name == row.file) return gst_tag_exists(row.gst) ? &row : nullptr;
  return nullptr;
}

// An earlier row of the same name whose tag the list holds.
bool preferred_row_present(const GstTagList* list, const TagName& row) {
  for (const TagName& other : tag_names()) {
    // Rows are compared by address, so `row` must be an element of the tag_names() table; only
    // rows before it count as preferred.
    if (&other == &row) return false;
    if (other.gst != nullptr && g_strcmp0(other.file, row.file) == 0 &&
        gst_tag_list_get_tag_size(list, other.gst) > 0)
      return true;
  }
  return false;
}

// The value as text; a date as ISO 8601 gives it.
bool value_text(const GValue* value, const TagName& row, std::string& text) {
  const GType type = G_VALUE_TYPE(value);
  gchar* printed = nullptr;
  if (type == G_TYPE_STRING) {
    const gchar* s = g_value_get_string(value);
    if (s == nullptr) return false;
    text = s;
    return true;
  }
  if (type == G_TYPE_DOUBLE) {  // with a point in any locale
    gchar number[G_ASCII_DTOSTR_BUF_SIZE];
    g_ascii_formatd(number, sizeof number, row.number_format, g_value_get_double(value));
    text = std::string(number) + row.unit;
    return true;
  }
  if (type == G_TYPE_UINT) {
    printed = g_strdup_printf("%u", g_value_get_uint(value));
  } else if (type == GST_TYPE_DATE_TIME) {
    GstDateTime* date = static_cast<GstDateTime*>(g_value_get_boxed(value));
    printed = date ? gst_date_time_to_iso8601_string(date) : nullptr;
  } else if (type == G_TYPE_DATE) {
    const GDate* date = static_cast<const GDate*>(g_value_get_boxed(value));
    if (date != nullptr && g_date_valid(date))
      printed = g_strdup_printf("%04u-%02u-%02u", g_date_get_year(date), g_date_get_month(date),
                                g_date_get_day(date));
  }
  // Null here covers an unset or invalid date and any type without a branch above; the caller then
  // leaves the tag out.
  if (printed == nullptr) return false;
  text = printed;
  g_free(printed);
  return true;
}

bool add_typed(GstTagList* list, const char* tag, const std::string& text) {
  const GType type = gst_tag_get_type(tag);
  const char* begin = text.c_str();
  char* end = nullptr;
  if (type == G_TYPE_STRING) {
    gst_tag_list_add(list, GST_TAG_MERGE_APPEND, tag, begin, nullptr);
    return true;
  }
  if (type == G_TYPE_UINT) {
    const unsigned long number = std::strtoul(begin, &end, 10);
    // strtoul reads an empty text as 0 and wraps a negative number, hence the extra checks: "7" is
    // added as 7, while "3/12" stops at the slash and is refused.
    if (text.empty() || *end != '\0' || text[0] == '-' || number > G_MAXUINT) return false;
    gst_tag_list_add(list, GST_TAG_MERGE_APPEND, tag, guint(number), nullptr);
    return true;
  }
  if (type == G_TYPE_DOUBLE) {  // "-6.50 dB": the unit may follow
    const double number = g_ascii_strtod(begin, &end);
    if (end == begin) return false;
    gst_tag_list_add(list, GST_TAG_MERGE_APPEND, tag, number, nullptr);
    return true;
  }
  if (type == GST_TYPE_DATE_TIME) {
    GstDateTime* date = gst_date_time_new_from_iso8601_string(begin);
    if (date == nullptr) return false;
    gst_tag_list_add(list, GST_TAG_MERGE_APPEND, tag, date, nullptr);
    // The list has its own hold on the date, so the reference made by parsing is released.
    gst_date_time_unref(date);
    return true;
  }
  return false;
}

}  // namespace

TagList tags_from_gst(const GstTagList* list) {
  TagList tags;
  if (list == nullptr) return tags;
  const gint count = gst_tag_list_n_tags(list);
  for (gint i = 0; i < count; ++i) {
    const gchar* tag = gst_tag_list_nth_tag_name(list, guint(i));
    const guint values = gst_tag_list_get_tag_size(list, tag);
    if (g_strcmp0(tag, GST_TAG_EXTENDED_COMMENT) == 0) {
      for (guint v = 0; v < values; ++v) {
        Tag parsed;  // "name=value"; one without a name has none to keep
        const gchar* text = nullptr;
        if (gst_tag_list_peek_string_index(list, tag, v, &text) && text && parse_tag(text, parsed))
          set_tag(tags, parsed.name, parsed.value);
      }
      continue;
    }
    const TagName* row = tag_name_of_gst(tag);
    // The last value, as a later Vorbis comment of a name replaces an earlier one.
    std::string text;
    if (row != nullptr && values > 0 && !preferred_row_present(list, *row) &&
        value_text(gst_tag_list_get_value_index(list, tag, values - 1), *row, text))
      set_tag(tags, row->file, text);
  }
  return tags;
}

GstTagList* tags_to_gst(const TagList& tags) {
  GstTagList* list = gst_tag_list_new_empty();
  for (const Tag& tag : tags) {
    const TagName* row = row_of_file(tag.name);
    // The null test comes first because add_typed needs the row's tag; either failure keeps the
    // text unchanged in a comment.
    if (row == nullptr || !add_typed(list, row->gst, tag.value)) {
      const std::string comment = tag.name + "=" + tag.value;
      gst_tag_list_add(list, GST_TAG_MERGE_APPEND, GST_TAG_EXTENDED_COMMENT, comment.c_str(),
                       nullptr);
    }
  }
  return list;
}

}  // namespace quartet::gst
