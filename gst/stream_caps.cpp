/*
 * Builds and reads the caps that describe coded streams, raw audio and coded files, and turns
 * sample positions into buffer times. coded_caps and parse_coded_caps are counterparts: one writes
 * a StreamParams as caps, the other checks caps and fills the params, deriving the frame size from
 * the bit rate. stamp_frame gives a frame its times and clipping from its span.
 */
#include "stream_caps.h"

#include <gst/audio/audio.h>

#include "options.h"
#include "quartet.h"

namespace quartet::gst {

namespace {

GValue rate_list() {
  GValue list = G_VALUE_INIT;
  g_value_init(&list, GST_TYPE_LIST);
  for (int32_t i = 0; i < QUARTET_RATE_COUNT; ++i) {
    GValue rate = G_VALUE_INIT;
    g_value_init(&rate, G_TYPE_INT);
    g_value_set_int(&rate, quartet_rate_at(i).kbps * 1000);
    // The list takes the value over, so rate is not unset here.
    gst_value_list_append_and_take_value(&list, &rate);
  }
  return list;
}

}  // namespace

GstCaps* coded_template_caps() {
  GstCaps* caps = gst_caps_from_string(
      "audio/x-quartet, rate = (int) 44100, channels = (int) [ 1, 2 ], "
      "stereo-mode = (string) { joint, separate }");
  GValue rates = rate_list();
  // The caps keep a copy, so the list is still this function's to release.
  gst_caps_set_value(caps, "bitrate", &rates);
  g_value_unset(&rates);
  return caps;
}

GstCaps* raw_template_caps() {
  return gst_caps_from_string(
      "audio/x-raw, format = (string) S16LE, rate = (int) 44100, channels = (int) [ 1, 2 ], "
      "layout = (string) interleaved");
}

GstCaps* file_template_caps() { return gst_caps_new_empty_simple(FILE_MEDIA_TYPE); }

void add_pad_templates(GstElementClass* element_class, GstCaps* sink, GstCaps* src) {
  gst_element_class_add_pad_template(
      element_class, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, sink));
  gst_element_class_add_pad_template(element_class,
                                     gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, src));
  // The templates hold their own references; these calls drop the caller's.
  gst_caps_unref(sink);
  gst_caps_unref(src);
}

GstCaps* coded_caps(const StreamParams& params) {
  return gst_caps_new_simple(CODED_MEDIA_TYPE, "rate", G_TYPE_INT, QUARTET_SAMPLE_RATE, "channels",
                             G_TYPE_INT, params.channels, "bitrate", G_TYPE_INT, params.kbps * 1000,
                             "stereo-mode", G_TYPE_STRING, stereo_mode_name(params.stereo_mode),
                             nullptr);
}

bool parse_coded_caps(const GstCaps* caps, StreamParams& params) {
  if (caps == nullptr || gst_caps_get_size(caps) < 1) return false;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  int rate = 0, channels = 0, bitrate = 0;
  const char* mode = gst_structure_get_string(s, "stereo-mode");
  if (!gst_structure_has_name(s, CODED_MEDIA_TYPE) || !gst_structure_get_int(s, "rate", &rate) ||
      !gst_structure_get_int(s, "channels", &channels) ||
      !gst_structure_get_int(s, "bitrate", &bitrate) || mode == nullptr)
    return false;
  params.channels = channels;
  params.kbps = bitrate / 1000;
  // Caps carry bit/s and the params kbit/s. 128500 is no whole number of kbit/s, so it gets frame
  // size 0 and is refused below rather than rounded to 128.
  params.frame_bytes = bitrate % 1000 == 0 ? quartet_frame_bytes_of_kbps(params.kbps) : 0;
  params.stereo_mode = coded_stereo_mode(mode);
  return rate == QUARTET_SAMPLE_RATE && channels >= 1 && channels <= 2 && params.frame_bytes > 0 &&
         params.stereo_mode != 0;
}

GstClockTime samples_to_time(uint64_t samples) {
  return gst_util_uint64_scale_int(samples, GST_SECOND, QUARTET_SAMPLE_RATE);
}

void stamp_frame(GstBuffer* buffer, const FrameSpan& span) {
  GST_BUFFER_PTS(buffer) = samples_to_time(span.first);
  // Taking the difference of two rounded times makes one frame end exactly where the next begins.
  // For first 1 and kept 1 that is 45351 - 22675 = 22676 ns, where one sample converted alone
  // gives 22675.
  GST_BUFFER_DURATION(buffer) =
      samples_to_time(span.first + span.kept) - samples_to_time(span.first);
  GST_BUFFER_OFFSET(buffer) = span.first;
  GST_BUFFER_OFFSET_END(buffer) = span.first + span.kept;
  if (span.clip_start > 0 || span.clip_end > 0)
    gst_buffer_add_audio_clipping_meta(buffer, GST_FORMAT_DEFAULT, span.clip_start, span.clip_end);
}

}  // namespace quartet::gst
