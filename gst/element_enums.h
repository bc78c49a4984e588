// The enumerated properties of the plug-in's elements.
#pragma once

#include <glib-object.h>

namespace quartet::gst {

// The thirteen rates; each value is the rate in kbit/s.
GType bitrate_enum_type();
// The stereo choices (auto: 0, the strategy's choice), by the kit's names and values.
GType stereo_enum_type();
// The encoder strategies, by the kit's names.
GType strategy_enum_type();

}  // namespace quartet::gst
