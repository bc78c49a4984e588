// quartetdec: coded frames in, 16-bit PCM out (GstAudioDecoder), decoded
// precisely unless `reference` asks for the exported functions' PCM. Rejected
// frames are concealed and reported with a warning message.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS
GType gst_quartet_dec_get_type(void);
G_END_DECLS
