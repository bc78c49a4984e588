// Recognises the quartet file by reading its header with the file reader.
#pragma once

#include <gst/gst.h>

namespace quartet::gst {

gboolean register_typefinder(GstPlugin* plugin);

}  // namespace quartet::gst
