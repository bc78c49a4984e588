/*
 * Writes coded frames into a quartet file whose bytes go out through the source pad. Caps must
 * arrive first; tags are gathered until the first frame or the end of the stream makes begin_file
 * open the output and write the header. mux_chain then appends frame by frame while it counts
 * frames and clipped samples, and at EOS finish_file turns those counts into the source length and
 * closes. A null file pointer is how the caps, tag and frame paths tell that no file is open yet.
 */
#include "quartet_mux.h"

#include <gst/audio/audio.h>

#include <memory>
#include <new>

#include "coded_file.h"
#include "pad_stream.h"
#include "quartet.h"
#include "stream_caps.h"
#include "tag_chunk.h"
#include "tag_map.h"

using namespace quartet::gst;

GST_DEBUG_CATEGORY_STATIC(quartet_mux_debug);
#define GST_CAT_DEFAULT quartet_mux_debug

struct GstQuartetMux {
  GstElement parent;
  GstPad* sinkpad;
  GstPad* srcpad;
  StreamParams params;
  bool have_caps;
  // The open file writes through this, so it has to stay in place until close_file; its flow field
  // is what mux_chain and begin_file return when a write fails.
  PadStream stream;
  FILE* file;
  quartet::CodedWriter writer;
  uint64_t frames;
  uint64_t clipped;  // decoded samples that the frames' clipping drops
  bool clipping_seen;
  GstTagList* event_tags;      // from upstream, later ones over earlier ones
  quartet::TagList file_tags;  // as the header holds them
  bool late_tags_noted;
};

struct GstQuartetMuxClass {
  GstElementClass parent_class;
};

G_DEFINE_TYPE_WITH_CODE(GstQuartetMux, gst_quartet_mux, GST_TYPE_ELEMENT,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_TAG_SETTER, nullptr))

namespace {

// An unanswered query leaves FALSE, so the output is then treated as one that cannot be patched.
bool downstream_seekable(GstQuartetMux* self) {
  GstQuery* query = gst_query_new_seeking(GST_FORMAT_BYTES);
  gboolean seekable = FALSE;
  if (gst_pad_peer_query(self->srcpad, query))
    gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
  gst_query_unref(query);
  return seekable;
}

void close_file(GstQuartetMux* self) {
  if (self->file != nullptr) fclose(self->file);
  self->file = nullptr;
}

// The application's tags (GstTagSetter) and upstream's, merged by the
// setter's mode: by default the application's win, as the tool's options do.
std::string tag_chunk(GstQuartetMux* self) {
  // Besides the encoded chunk this leaves file_tags behind, which take_tags compares late tags
  // with. Tags past the size limit are left out with a warning, and the file is still written.
  GstTagSetter* setter = GST_TAG_SETTER(self);
  GstTagList* all = gst_tag_list_merge(gst_tag_setter_get_tag_list(setter), self->event_tags,
                                       gst_tag_setter_get_tag_merge_mode(setter));
  self->file_tags = tags_from_gst(all);
  if (all != nullptr) gst_tag_list_unref(all);
  size_t dropped = 0;
  const std::string chunk = quartet::encode_tag_chunk(self->file_tags, dropped);
  if (dropped > 0)
    GST_ELEMENT_WARNING(self, STREAM, FORMAT, (nullptr),
                        ("%" G_GSIZE_FORMAT " tags left out: the tags pass %u MiB", dropped,
                         quartet::TAG_CHUNK_MAX_BYTES >> 20));
  return chunk;
}

// Tags that come once the header is out cannot go into it; said once, and
// only when they would have changed it.
void take_tags(GstQuartetMux* self, const GstTagList* list) {
  if (self->file == nullptr) {
    gst_tag_list_insert(self->event_tags, list, GST_TAG_MERGE_REPLACE);
    return;
  }
  if (self->late_tags_noted) return;
  // A tag repeated with the value the header holds changes nothing and is passed over; a new name
  // or another value brings the warning and ends the check for this stream.
  for (const quartet::Tag& tag : tags_from_gst(list)) {
    const std::string* held = quartet::find_tag(self->file_tags, tag.name);
    if (held == nullptr || *held != tag.value) {
      GST_ELEMENT_WARNING(self, STREAM, FORMAT, ("Tags that came after the first frame are lost."),
                          ("the file's header, which holds its tags, is already written"));
      self->late_tags_noted = true;
      return;
    }
  }
}

// The header goes out before the first frame (or at the end of an empty stream).
GstFlowReturn begin_file(GstQuartetMux* self) {
  if (self->file != nullptr) return GST_FLOW_OK;
  if (!self->have_caps) return GST_FLOW_NOT_NEGOTIATED;
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_BYTES);
  // A byte segment has to go downstream before any data; the output caps were already set when the
  // sink caps were accepted.
  gst_pad_push_event(self->srcpad, gst_event_new_segment(&segment));
  self->stream = PadStream{};
  self->stream.pad = self->srcpad;
  self->stream.seekable = downstream_seekable(self);
  self->file = open_push_stream(self->stream);
  if (self->file == nullptr) return GST_FLOW_ERROR;
  quartet::CodedFormat format;
  format.channels = self->params.channels;
  format.stereo_mode = self->params.stereo_mode;
  format.frame_bytes = self->params.frame_bytes;
  format.encoder_delay = QUARTET_DELAY_SAMPLES;
  // The length upstream announces goes into the header at once, as the tool's
  // does; only where the end patches it, since an announced length may be off.
  gint64 duration = -1;
  // An unanswered query or a negative duration leaves the length at its default. A duration of 2 s
  // gives 2 * 44100 = 88200 source frames.
  if (self->stream.seekable &&
      gst_pad_peer_query_duration(self->sinkpad, GST_FORMAT_TIME, &duration) && duration >= 0)
    format.source_frames =
        gst_util_uint64_scale_round(uint64_t(duration), QUARTET_SAMPLE_RATE, GST_SECOND);
  // When downstream refused the bytes, its own flow return is passed on, so flushing or EOS is not
  // reported as an error.
  if (!quartet::begin_coded_file(self->writer, self->file, format, tag_chunk(self)))
    return self->stream.flow != GST_FLOW_OK ? self->stream.flow : GST_FLOW_ERROR;
  return GST_FLOW_OK;
}

GstFlowReturn mux_chain(GstPad*, GstObject* parent, GstBuffer* buffer) {
  auto* self = reinterpret_cast<GstQuartetMux*>(parent);
  GstFlowReturn ret = begin_file(self);
  GstMapInfo map;
  // The map is tried only when the file is open. This function owns the buffer, so the early
  // return has to unref it as well.
  if (ret == GST_FLOW_OK && !gst_buffer_map(buffer, &map, GST_MAP_READ)) ret = GST_FLOW_ERROR;
  if (ret != GST_FLOW_OK) {
    gst_buffer_unref(buffer);
    return ret;
  }
  // Only a buffer of exactly one frame is written and counted. Another size is dropped with a
  // warning and the flow stays OK, so the stream goes on.
  if (map.size == size_t(self->params.frame_bytes)) {
    if (!quartet::write_coded_frame(self->writer, map.data))
      ret = self->stream.flow != GST_FLOW_OK ? self->stream.flow : GST_FLOW_ERROR;
    ++self->frames;
    const GstAudioClippingMeta* clip = gst_buffer_get_audio_clipping_meta(buffer);
    // GST_FORMAT_DEFAULT means samples for audio; clipping in another unit cannot be added to this
    // count.
    if (clip != nullptr && clip->format == GST_FORMAT_DEFAULT) {
      self->clipped += clip->start + clip->end;
      self->clipping_seen = true;
    }
  } else {
    GST_ELEMENT_WARNING(self, STREAM, FORMAT, (nullptr),
                        ("dropped a buffer of %" G_GSIZE_FORMAT " bytes, not one frame", map.size));
  }
  gst_buffer_unmap(buffer, &map);
  gst_buffer_unref(buffer);
  return ret;
}

// The source's length: every decoded sample but the clipped ones; unknown
// when the frames carried no clipping.
uint64_t source_length(const GstQuartetMux* self) {
  // Example: 10 frames with 300 samples clipped at the start and 200 at the end give 10 *
  // QUARTET_FRAME_SAMPLES - 500. The comparison keeps the unsigned subtraction from wrapping when
  // more is clipped than was decoded.
  const uint64_t decoded = self->frames * QUARTET_FRAME_SAMPLES;
  if (!self->clipping_seen || self->clipped > decoded) return quartet::LENGTH_UNKNOWN;
  return decoded - self->clipped;
}

gboolean finish_file(GstQuartetMux* self) {
  if (!self->have_caps) {  // the end must not wait for a format that never comes
    GST_ELEMENT_ERROR(self, STREAM, FORMAT, (nullptr),
                      ("the stream ended before its format was known"));
    return FALSE;
  }
  if (begin_file(self) != GST_FLOW_OK) return FALSE;
  const bool ok = quartet::finish_coded_file(self->writer, source_length(self));
  // Closing flushes what stdio still holds, so it has to happen before the caller forwards EOS.
  close_file(self);
  if (!ok) GST_ELEMENT_ERROR(self, RESOURCE, WRITE, (nullptr), ("could not finish the file"));
  return ok;
}

gboolean mux_sink_event(GstPad* pad, GstObject* parent, GstEvent* event) {
  auto* self = reinterpret_cast<GstQuartetMux*>(parent);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_CAPS: {
      GstCaps* caps = nullptr;
      gst_event_parse_caps(event, &caps);
      // Caps are refused once the file is open, since the header already holds the format.
      if (self->file != nullptr || !parse_coded_caps(caps, self->params)) {
        gst_event_unref(event);
        return FALSE;
      }
      self->have_caps = true;
      gst_event_unref(event);
      GstCaps* out = file_template_caps();
      const gboolean ok = gst_pad_set_caps(self->srcpad, out);
      gst_caps_unref(out);
      return ok;
    }
    case GST_EVENT_SEGMENT:  // the output is bytes; its segment is the muxer's own
      gst_event_unref(event);
      return TRUE;
    case GST_EVENT_TAG: {  // they go into the file, not downstream
      GstTagList* list = nullptr;
      gst_event_parse_tag(event, &list);
      take_tags(self, list);
      gst_event_unref(event);
      return TRUE;
    }
    case GST_EVENT_EOS:
      if (!finish_file(self)) {
        gst_event_unref(event);
        return FALSE;
      }
      return gst_pad_event_default(pad, parent, event);
    default:
      return gst_pad_event_default(pad, parent, event);
  }
}

GstStateChangeReturn mux_change_state(GstElement* element, GstStateChange transition) {
  auto* self = reinterpret_cast<GstQuartetMux*>(element);
  // Reset before the parent's change_state, which activates the pads and so lets data in.
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
    self->have_caps = false;
    self->frames = 0;
    self->clipped = 0;
    self->clipping_seen = false;
    gst_tag_list_unref(self->event_tags);
    self->event_tags = gst_tag_list_new_empty();
    self->file_tags.clear();
    self->late_tags_noted = false;
  }
  const GstStateChangeReturn ret =
      GST_ELEMENT_CLASS(gst_quartet_mux_parent_class)->change_state(element, transition);
  // Closed after the parent has deactivated the pads, so that mux_chain no longer uses the file.
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) close_file(self);
  return ret;
}

void mux_finalize(GObject* object) {
  auto* self = reinterpret_cast<GstQuartetMux*>(object);
  gst_tag_list_unref(self->event_tags);
  // Built by placement new, so it is destroyed by hand, and before the parent's finalize, after
  // which the instance is gone.
  std::destroy_at(&self->file_tags);
  G_OBJECT_CLASS(gst_quartet_mux_parent_class)->finalize(object);
}

}  // namespace

static void gst_quartet_mux_class_init(GstQuartetMuxClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = mux_finalize;
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  // gst_quartet_mux_init looks the templates up by the names "sink" and "src" that this call gives
  // them.
  add_pad_templates(element_class, coded_template_caps(), file_template_caps());
  gst_element_class_set_static_metadata(element_class, "quartet file muxer", "Codec/Muxer",
                                        "Writes quartet frames into a quartet file",
                                        "the quartet project");
  element_class->change_state = mux_change_state;
  GST_DEBUG_CATEGORY_INIT(quartet_mux_debug, "quartetmux", 0, "quartet file muxer");
}

static void gst_quartet_mux_init(GstQuartetMux* self) {
  GstElementClass* klass = GST_ELEMENT_GET_CLASS(self);
  self->sinkpad =
      gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "sink"), "sink");
  gst_pad_set_chain_function(self->sinkpad, mux_chain);
  gst_pad_set_event_function(self->sinkpad, mux_sink_event);
  GST_PAD_SET_PROXY_ALLOCATION(self->sinkpad);
  gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);
  self->srcpad = gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "src"), "src");
  gst_pad_use_fixed_caps(self->srcpad);
  gst_element_add_pad(GST_ELEMENT(self), self->srcpad);
  self->file = nullptr;
  self->writer = quartet::CodedWriter{};
  // take_tags and the reset in mux_change_state both count on a list being there, so one is made
  // with the element.
  self->event_tags = gst_tag_list_new_empty();
  new (&self->file_tags) quartet::TagList();
}
