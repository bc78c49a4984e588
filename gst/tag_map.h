// The coded file's tags as GStreamer tag lists, and back. The names map as
// the kit's table says (tag_names.h); names GStreamer has no tag for travel
// as extended comments "name=value". The values' types are converted here.
#pragma once

#include <gst/gst.h>

#include "tags.h"

namespace quartet::gst {

// The tags of `list` that a file can hold; others (codec, bit rate, images) are left out.
TagList tags_from_gst(const GstTagList* list);

// A new list holding every tag; a value the GStreamer tag cannot take (a
// track number that is no number) goes as an extended comment.
GstTagList* tags_to_gst(const TagList& tags);

}  // namespace quartet::gst
