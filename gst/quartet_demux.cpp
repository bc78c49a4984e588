#include "quartet_demux.h"

#include <string>

#include "coded_file.h"
#include "pad_stream.h"
#include "quartet.h"
#include "stream_caps.h"

using namespace quartet::gst;

GST_DEBUG_CATEGORY_STATIC(quartet_demux_debug);
#define GST_CAT_DEFAULT quartet_demux_debug

namespace {

// Frames decoded ahead of a seek target, so that the decoder's memory holds
// the audio before it again.
constexpr uint64_t SEEK_PREROLL_FRAMES = 2;

}  // namespace

struct GstQuartetDemux {
  GstElement parent;
  GstPad *sinkpad;
  GstPad *srcpad;
  PadStream stream;
  FILE *file;
  quartet::CodedReader reader;
  bool header_read;
  int64_t data_start;   // byte offset of the first frame
  uint64_t data_bytes;  // from there to the end of the frames, when known
  uint64_t next_frame;
  GstSegment segment;
  bool segment_pending;
  bool discont;
  bool in_order;  // every frame read from the first, none skipped: the checksums apply
  uint8_t frame[QUARTET_MAX_FRAME_BYTES];
};

struct GstQuartetDemuxClass {
  GstElementClass parent_class;
};

G_DEFINE_TYPE(GstQuartetDemux, gst_quartet_demux, GST_TYPE_ELEMENT)

namespace {

uint64_t source_length(const GstQuartetDemux *self) {
  const quartet::CodedFormat &f = self->reader.format;
  if (f.source_frames != quartet::LENGTH_UNKNOWN) return f.source_frames;
  const uint64_t frames = quartet::declared_frame_count(self->reader);
  if (frames == quartet::LENGTH_UNKNOWN) return quartet::LENGTH_UNKNOWN;
  const uint64_t decoded = frames * QUARTET_FRAME_SAMPLES;
  return decoded > uint64_t(f.encoder_delay) ? decoded - uint64_t(f.encoder_delay) : 0;
}

void close_file(GstQuartetDemux *self) {
  if (self->file != nullptr) fclose(self->file);
  self->file = nullptr;
  self->header_read = false;
}

bool read_header(GstQuartetDemux *self) {
  self->stream = PadStream{};
  self->stream.pad = self->sinkpad;
  self->file = open_pull_stream(self->stream);
  std::string why = "cannot read";
  if (self->file == nullptr || !quartet::open_coded_file(self->reader, self->file, why)) {
    if (self->reader.version > quartet::CODED_FILE_VERSION)
      GST_ELEMENT_ERROR(self, STREAM, CODEC_NOT_FOUND, (nullptr), ("%s", why.c_str()));
    else
      GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, (nullptr), ("%s", why.c_str()));
    return false;
  }
  self->data_start = ftello(self->file);
  self->data_bytes =
      self->reader.data_size_known ? self->reader.data_bytes_left : quartet::LENGTH_UNKNOWN;
  self->header_read = true;

  const quartet::CodedFormat &f = self->reader.format;
  StreamParams params;
  params.channels = f.channels;
  params.stereo_mode = f.stereo_mode;
  params.frame_bytes = f.frame_bytes;
  params.kbps = quartet_kbps_of_frame_bytes(f.frame_bytes);
  gchar *stream_id = gst_pad_create_stream_id(self->srcpad, GST_ELEMENT(self), nullptr);
  gst_pad_push_event(self->srcpad, gst_event_new_stream_start(stream_id));
  g_free(stream_id);
  GstCaps *caps = coded_caps(params);
  gst_pad_push_event(self->srcpad, gst_event_new_caps(caps));
  gst_caps_unref(caps);
  const uint64_t length = source_length(self);
  if (length != quartet::LENGTH_UNKNOWN) self->segment.duration = samples_to_time(length);
  return true;
}

// Places the reader at frame `index`.
bool seek_to_frame(GstQuartetDemux *self, uint64_t index) {
  const uint64_t offset = index * uint64_t(self->reader.format.frame_bytes);
  if (self->data_bytes != quartet::LENGTH_UNKNOWN)
    self->reader.data_bytes_left = offset < self->data_bytes ? self->data_bytes - offset : 0;
  self->next_frame = index;
  return fseeko(self->file, off_t(self->data_start + int64_t(offset)), SEEK_SET) == 0;
}

void pause_with(GstQuartetDemux *self, GstFlowReturn ret) {
  gst_pad_pause_task(self->sinkpad);
  if (ret == GST_FLOW_EOS) {
    gst_pad_push_event(self->srcpad, gst_event_new_eos());
  } else if (ret == GST_FLOW_NOT_LINKED || ret < GST_FLOW_EOS) {
    GST_ELEMENT_FLOW_ERROR(self, ret);
    gst_pad_push_event(self->srcpad, gst_event_new_eos());
  }
}

// At the end of a stream read in order: frames that fail their checksum.
void warn_of_checksums(GstQuartetDemux *self) {
  if (!self->in_order) return;
  self->in_order = false;
  quartet::ChecksumReport report;
  if (!quartet::check_coded_frames(self->reader, report)) return;
  const std::string damage = quartet::checksum_damage_text(report, self->reader.frames_read);
  if (!damage.empty()) GST_ELEMENT_WARNING(self, STREAM, DECODE, ("%s", damage.c_str()), (nullptr));
}

void demux_loop(gpointer data) {
  GstPad *pad = static_cast<GstPad *>(data);
  auto *self = reinterpret_cast<GstQuartetDemux *>(GST_PAD_PARENT(pad));
  if (!self->header_read && !read_header(self)) {
    gst_pad_pause_task(pad);
    return;
  }
  if (self->segment_pending) {
    gst_pad_push_event(self->srcpad, gst_event_new_segment(&self->segment));
    self->segment_pending = false;
  }
  const int32_t got = quartet::read_coded_frame(self->reader, self->frame);
  if (got < 0) {
    GST_ELEMENT_ERROR(self, RESOURCE, READ, (nullptr), ("read error"));
    pause_with(self, GST_FLOW_ERROR);
    return;
  }
  if (got == 0) {
    warn_of_checksums(self);
    pause_with(self, GST_FLOW_EOS);
    return;
  }
  // A frame cut short goes on as it is: the decoder conceals it.
  GstBuffer *buffer = gst_buffer_new_memdup(self->frame, size_t(got));
  const FrameSpan span = frame_span(self->next_frame, uint32_t(self->reader.format.encoder_delay),
                                    source_length(self));
  stamp_frame(buffer, span);
  if (self->discont) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
  self->discont = false;
  ++self->next_frame;
  const bool past_end =
      GST_CLOCK_TIME_IS_VALID(self->segment.stop) && GST_BUFFER_PTS(buffer) >= self->segment.stop;
  const GstFlowReturn ret = gst_pad_push(self->srcpad, buffer);
  if (ret != GST_FLOW_OK)
    pause_with(self, ret);
  else if (past_end || got < self->reader.format.frame_bytes)
    pause_with(self, GST_FLOW_EOS);
}

bool perform_seek(GstQuartetDemux *self, GstEvent *event) {
  gdouble rate;
  GstFormat format;
  GstSeekFlags flags;
  GstSeekType start_type, stop_type;
  gint64 start, stop;
  gst_event_parse_seek(event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
  if (format != GST_FORMAT_TIME || rate <= 0.0 || !self->header_read) return false;
  const bool flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
  if (flush)
    gst_pad_push_event(self->srcpad, gst_event_new_flush_start());
  else
    gst_pad_pause_task(self->sinkpad);
  GST_PAD_STREAM_LOCK(self->sinkpad);
  gboolean update;
  gst_segment_do_seek(&self->segment, rate, format, flags, start_type, start, stop_type, stop,
                      &update);
  const uint64_t target =
      gst_util_uint64_scale(self->segment.start, QUARTET_SAMPLE_RATE, GST_SECOND);
  const uint64_t frame =
      (target + uint64_t(self->reader.format.encoder_delay)) / QUARTET_FRAME_SAMPLES;
  const uint64_t first = frame > SEEK_PREROLL_FRAMES ? frame - SEEK_PREROLL_FRAMES : 0;
  const bool ok = seek_to_frame(self, first);
  // From the start, as a player that plays again: the frames are checked again.
  self->in_order = first == 0;
  if (first == 0) quartet::restart_frame_checksums(self->reader);
  self->segment.position = self->segment.start;
  self->segment_pending = true;
  self->discont = true;
  if (flush) gst_pad_push_event(self->srcpad, gst_event_new_flush_stop(TRUE));
  gst_pad_start_task(self->sinkpad, demux_loop, self->sinkpad, nullptr);
  GST_PAD_STREAM_UNLOCK(self->sinkpad);
  return ok;
}

gboolean demux_src_event(GstPad *pad, GstObject *parent, GstEvent *event) {
  auto *self = reinterpret_cast<GstQuartetDemux *>(parent);
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
    const bool ok = perform_seek(self, event);
    gst_event_unref(event);
    return ok;
  }
  return gst_pad_event_default(pad, parent, event);
}

gboolean demux_src_query(GstPad *pad, GstObject *parent, GstQuery *query) {
  auto *self = reinterpret_cast<GstQuartetDemux *>(parent);
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
      GstFormat format;
      gst_query_parse_duration(query, &format, nullptr);
      const uint64_t length = self->header_read ? source_length(self) : quartet::LENGTH_UNKNOWN;
      if (format != GST_FORMAT_TIME || length == quartet::LENGTH_UNKNOWN) return FALSE;
      gst_query_set_duration(query, GST_FORMAT_TIME, gint64(samples_to_time(length)));
      return TRUE;
    }
    case GST_QUERY_SEEKING: {
      GstFormat format;
      gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
      if (format != GST_FORMAT_TIME) return FALSE;
      const uint64_t length = self->header_read ? source_length(self) : quartet::LENGTH_UNKNOWN;
      gst_query_set_seeking(
          query, GST_FORMAT_TIME, self->header_read, 0,
          length == quartet::LENGTH_UNKNOWN ? -1 : gint64(samples_to_time(length)));
      return TRUE;
    }
    default:
      return gst_pad_query_default(pad, parent, query);
  }
}

gboolean demux_sink_activate(GstPad *pad, GstObject *) {
  GstQuery *query = gst_query_new_scheduling();
  const bool pull =
      gst_pad_peer_query(pad, query) && gst_query_has_scheduling_mode_with_flags(
                                            query, GST_PAD_MODE_PULL, GST_SCHEDULING_FLAG_SEEKABLE);
  gst_query_unref(query);
  if (!pull) {
    GST_WARNING_OBJECT(
        pad, "upstream cannot be read at random; a quartet file is read from a seekable source");
    return FALSE;
  }
  return gst_pad_activate_mode(pad, GST_PAD_MODE_PULL, TRUE);
}

gboolean demux_sink_activate_mode(GstPad *pad, GstObject *parent, GstPadMode mode,
                                  gboolean active) {
  auto *self = reinterpret_cast<GstQuartetDemux *>(parent);
  if (mode != GST_PAD_MODE_PULL) return FALSE;
  if (!active) {
    const gboolean ok = gst_pad_stop_task(pad);
    close_file(self);
    return ok;
  }
  gst_segment_init(&self->segment, GST_FORMAT_TIME);
  self->segment_pending = true;
  self->discont = true;
  self->next_frame = 0;
  self->in_order = true;
  return gst_pad_start_task(pad, demux_loop, pad, nullptr);
}

}  // namespace

static void gst_quartet_demux_class_init(GstQuartetDemuxClass *klass) {
  GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
  add_pad_templates(element_class, file_template_caps(), coded_template_caps());
  gst_element_class_set_static_metadata(element_class, "quartet file demuxer", "Codec/Demuxer",
                                        "Reads quartet frames from a quartet file",
                                        "the quartet project");
  GST_DEBUG_CATEGORY_INIT(quartet_demux_debug, "quartetdemux", 0, "quartet file demuxer");
}

static void gst_quartet_demux_init(GstQuartetDemux *self) {
  GstElementClass *klass = GST_ELEMENT_GET_CLASS(self);
  self->sinkpad =
      gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "sink"), "sink");
  gst_pad_set_activate_function(self->sinkpad, demux_sink_activate);
  gst_pad_set_activatemode_function(self->sinkpad, demux_sink_activate_mode);
  gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);
  self->srcpad = gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "src"), "src");
  gst_pad_set_event_function(self->srcpad, demux_src_event);
  gst_pad_set_query_function(self->srcpad, demux_src_query);
  gst_pad_use_fixed_caps(self->srcpad);
  gst_element_add_pad(GST_ELEMENT(self), self->srcpad);
  self->file = nullptr;
  self->reader = quartet::CodedReader{};
  self->header_read = false;
}
