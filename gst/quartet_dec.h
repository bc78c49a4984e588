// quartetdec: coded frames in, 16-bit PCM out (GstAudioDecoder). Rejected
// frames are concealed and reported with a warning message.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS
GType gst_quartet_dec_get_type(void);
G_END_DECLS
