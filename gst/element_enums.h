// The enumerated properties of the plug-in's elements.
#pragma once

#include <glib-object.h>

namespace quartet::gst {

// The thirteen rates; each value is the rate in kbit/s.
GType bitrate_enum_type();
// auto (0: the strategy's choice), joint, separate: the stereo modes' values.
GType stereo_enum_type();
// perceptual, reference: the encoder strategies.
GType strategy_enum_type();

}  // namespace quartet::gst
