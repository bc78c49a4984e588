// The gstquartet plug-in: encoder, decoder, file muxer and demuxer, and the
// typefinder of the quartet file.
#include <gst/gst.h>

#include "quartet.h"
#include "quartet_dec.h"
#include "quartet_demux.h"
#include "quartet_enc.h"
#include "quartet_mux.h"
#include "typefind.h"

namespace {

// The && chain stops at the first registration that fails, and the FALSE it returns makes the
// whole plug-in fail to load. The primary rank lets automatic plugging pick these elements.
gboolean plugin_init(GstPlugin* plugin) {
  return gst_element_register(plugin, "quartetenc", GST_RANK_PRIMARY, gst_quartet_enc_get_type()) &&
         gst_element_register(plugin, "quartetdec", GST_RANK_PRIMARY, gst_quartet_dec_get_type()) &&
         gst_element_register(plugin, "quartetmux", GST_RANK_PRIMARY, gst_quartet_mux_get_type()) &&
         gst_element_register(plugin, "quartetdemux", GST_RANK_PRIMARY,
                              gst_quartet_demux_get_type()) &&
         quartet::gst::register_typefinder(plugin);
}

}  // namespace

// GST_PLUGIN_DEFINE uses PACKAGE as the plug-in's source name, so it must be defined ahead of the
// macro.
#define PACKAGE "quartet"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, quartet,
                  "The quartet audio codec and its file", plugin_init, QUARTET_VERSION_STRING,
                  "BSD", "quartet", "the quartet project")
