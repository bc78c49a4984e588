// quartetdemux: the quartet file in (pulled from upstream), timed coded
// frames out, with seeking in time.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS
GType gst_quartet_demux_get_type(void);
G_END_DECLS
