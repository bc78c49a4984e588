// quartetmux: coded frames in, the quartet file out. The source length comes
// from the frames' clipping; a downstream that can seek gets the final sizes.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS
GType gst_quartet_mux_get_type(void);
G_END_DECLS
