// quartetenc: 16-bit PCM at 44100 Hz in, coded frames out (GstAudioEncoder).
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS
GType gst_quartet_enc_get_type(void);
G_END_DECLS
