#include "quartet_demux.h"

#include <gst/base/gstadapter.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "coded_file.h"
#include "held_stream.h"
#include "pad_stream.h"
#include "quartet.h"
#include "stream_caps.h"
#include "tag_map.h"

using namespace quartet::gst;

GST_DEBUG_CATEGORY_STATIC(quartet_demux_debug);
#define GST_CAT_DEFAULT quartet_demux_debug

namespace {

// Frames decoded ahead of a seek target, so that the decoder's memory holds
// the audio before it again.
constexpr uint64_t SEEK_PREROLL_FRAMES = 2;

// The most a pushed stream may bring before its first frame: a tags chunk at
// its largest (1 MiB) and room to spare for other chunks. Past it the stream
// is taken for something else rather than held in memory without end.
constexpr gsize MAX_PUSHED_HEADER_BYTES = 4u << 20;

}  // namespace

struct GstQuartetDemux {
  GstElement parent;
  GstPad* sinkpad;
  GstPad* srcpad;
  PadStream stream;  // pull mode: the file read through the sink pad
  FILE* file;
  quartet::CodedReader reader;
  bool header_read;
  bool header_failed;   // push mode: the stream's error is posted, once
  int64_t data_start;   // byte offset of the first frame
  uint64_t data_bytes;  // from there to the end of the frames, when known
  uint64_t next_frame;
  GstSegment segment;
  bool segment_pending;
  bool tags_pending;
  bool discont;
  bool in_order;  // every frame read from the first, none skipped: the checksums apply
  // Push mode: the bytes upstream pushed and not yet taken.
  bool push_mode;
  GstAdapter* adapter;
  uint64_t offset;     // the stream's byte at the adapter's first
  gsize header_tried;  // bytes held when the header last ran short
  bool eos_sent;       // the frames ended before upstream did
  bool seek_pending;   // under the object lock: the segment a seek upstream asked for
  GstSegment seek_segment;
  uint8_t frame[QUARTET_MAX_FRAME_BYTES];
};

struct GstQuartetDemuxClass {
  GstElementClass parent_class;
};

G_DEFINE_TYPE(GstQuartetDemux, gst_quartet_demux, GST_TYPE_ELEMENT)

namespace {

uint64_t source_length(const GstQuartetDemux* self) {
  const quartet::CodedFormat& f = self->reader.format;
  if (f.source_frames != quartet::LENGTH_UNKNOWN) return f.source_frames;
  const uint64_t frames = quartet::declared_frame_count(self->reader);
  if (frames == quartet::LENGTH_UNKNOWN) return quartet::LENGTH_UNKNOWN;
  const uint64_t decoded = frames * QUARTET_FRAME_SAMPLES;
  return decoded > uint64_t(f.encoder_delay) ? decoded - uint64_t(f.encoder_delay) : 0;
}

void close_file(GstQuartetDemux* self) {
  if (self->file != nullptr) fclose(self->file);
  self->file = nullptr;
  self->header_read = false;
}

// The file's tags, with what a player shows of the stream.
GstTagList* stream_tags(const GstQuartetDemux* self) {
  GstTagList* list = tags_to_gst(self->reader.tags);
  const int32_t frame_bytes = self->reader.format.frame_bytes;
  const uint64_t bits_per_second =
      (uint64_t(frame_bytes) * 8 * QUARTET_SAMPLE_RATE + QUARTET_FRAME_SAMPLES / 2) /
      QUARTET_FRAME_SAMPLES;
  gst_tag_list_add(list, GST_TAG_MERGE_REPLACE, GST_TAG_AUDIO_CODEC, "quartet",
                   GST_TAG_CONTAINER_FORMAT, "quartet file", GST_TAG_BITRATE,
                   guint(bits_per_second), GST_TAG_NOMINAL_BITRATE,
                   guint(quartet_kbps_of_frame_bytes(frame_bytes) * 1000), nullptr);
  const uint64_t length = source_length(self);
  if (length != quartet::LENGTH_UNKNOWN)
    gst_tag_list_add(list, GST_TAG_MERGE_REPLACE, GST_TAG_DURATION,
                     guint64(samples_to_time(length)), nullptr);
  return list;
}

void header_error(GstQuartetDemux* self, const std::string& why) {
  if (self->reader.version > quartet::CODED_FILE_VERSION)
    GST_ELEMENT_ERROR(self, STREAM, CODEC_NOT_FOUND, (nullptr), ("%s", why.c_str()));
  else
    GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, (nullptr), ("%s", why.c_str()));
}

// With the header read: the stream's start, caps and length go downstream;
// its segment and tags go before the first frame.
void announce_stream(GstQuartetDemux* self) {
  self->data_bytes =
      self->reader.data_size_known ? self->reader.data_bytes_left : quartet::LENGTH_UNKNOWN;
  self->header_read = true;
  const quartet::CodedFormat& f = self->reader.format;
  StreamParams params;
  params.channels = f.channels;
  params.stereo_mode = f.stereo_mode;
  params.frame_bytes = f.frame_bytes;
  params.kbps = quartet_kbps_of_frame_bytes(f.frame_bytes);
  gchar* stream_id = gst_pad_create_stream_id(self->srcpad, GST_ELEMENT(self), nullptr);
  gst_pad_push_event(self->srcpad, gst_event_new_stream_start(stream_id));
  g_free(stream_id);
  GstCaps* caps = coded_caps(params);
  gst_pad_push_event(self->srcpad, gst_event_new_caps(caps));
  gst_caps_unref(caps);
  const uint64_t length = source_length(self);
  if (length != quartet::LENGTH_UNKNOWN) {
    self->segment.duration = samples_to_time(length);
    gst_element_post_message(GST_ELEMENT(self), gst_message_new_duration_changed(GST_OBJECT(self)));
  }
  self->tags_pending = true;
}

bool read_header(GstQuartetDemux* self) {
  self->stream = PadStream{};
  self->stream.pad = self->sinkpad;
  self->file = open_pull_stream(self->stream);
  std::string why = "cannot read";
  if (self->file == nullptr || !quartet::open_coded_file(self->reader, self->file, why)) {
    header_error(self, why);
    return false;
  }
  self->data_start = ftello(self->file);
  announce_stream(self);
  return true;
}

void push_pending_events(GstQuartetDemux* self) {
  if (self->segment_pending) {
    gst_pad_push_event(self->srcpad, gst_event_new_segment(&self->segment));
    self->segment_pending = false;
  }
  if (self->tags_pending) {
    gst_pad_push_event(self->srcpad, gst_event_new_tag(stream_tags(self)));
    self->tags_pending = false;
  }
}

// Sends the frame in self->frame, `got` bytes of it read. EOS once it is the
// last: past the segment's stop, or cut short by the end of the data.
GstFlowReturn send_frame(GstQuartetDemux* self, int32_t got) {
  push_pending_events(self);
  // A frame cut short goes on as it is: the decoder conceals it.
  GstBuffer* buffer = gst_buffer_new_memdup(self->frame, size_t(got));
  const FrameSpan span = frame_span(self->next_frame, uint32_t(self->reader.format.encoder_delay),
                                    source_length(self));
  stamp_frame(buffer, span);
  if (self->discont) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
  self->discont = false;
  ++self->next_frame;
  const bool past_end =
      GST_CLOCK_TIME_IS_VALID(self->segment.stop) && GST_BUFFER_PTS(buffer) >= self->segment.stop;
  const GstFlowReturn ret = gst_pad_push(self->srcpad, buffer);
  if (ret == GST_FLOW_OK && (past_end || got < self->reader.format.frame_bytes))
    return GST_FLOW_EOS;
  return ret;
}

// The first frame to send for a segment: enough ahead of its start to refill
// the decoder's memory.
uint64_t first_frame_for(const GstQuartetDemux* self, const GstSegment& segment) {
  const uint64_t target = gst_util_uint64_scale(segment.start, QUARTET_SAMPLE_RATE, GST_SECOND);
  const uint64_t frame =
      (target + uint64_t(self->reader.format.encoder_delay)) / QUARTET_FRAME_SAMPLES;
  return frame > SEEK_PREROLL_FRAMES ? frame - SEEK_PREROLL_FRAMES : 0;
}

// --- pull mode ---------------------------------------------------------------

// Places the reader at frame `index`.
bool seek_to_frame(GstQuartetDemux* self, uint64_t index) {
  const uint64_t offset = index * uint64_t(self->reader.format.frame_bytes);
  if (self->data_bytes != quartet::LENGTH_UNKNOWN)
    self->reader.data_bytes_left = offset < self->data_bytes ? self->data_bytes - offset : 0;
  self->next_frame = index;
  return fseeko(self->file, off_t(self->data_start + int64_t(offset)), SEEK_SET) == 0;
}

void pause_with(GstQuartetDemux* self, GstFlowReturn ret) {
  gst_pad_pause_task(self->sinkpad);
  if (ret == GST_FLOW_EOS) {
    gst_pad_push_event(self->srcpad, gst_event_new_eos());
  } else if (ret == GST_FLOW_NOT_LINKED || ret < GST_FLOW_EOS) {
    GST_ELEMENT_FLOW_ERROR(self, ret);
    gst_pad_push_event(self->srcpad, gst_event_new_eos());
  }
}

// At the end of a stream read in order: frames that fail their checksum.
void warn_of_checksums(GstQuartetDemux* self) {
  if (!self->in_order) return;
  self->in_order = false;
  quartet::ChecksumReport report;
  if (!quartet::check_coded_frames(self->reader, report)) return;
  const std::string damage = quartet::checksum_damage_text(report, self->reader.frames_read);
  if (!damage.empty()) GST_ELEMENT_WARNING(self, STREAM, DECODE, ("%s", damage.c_str()), (nullptr));
}

void demux_loop(gpointer data) {
  GstPad* pad = static_cast<GstPad*>(data);
  auto* self = reinterpret_cast<GstQuartetDemux*>(GST_PAD_PARENT(pad));
  if (!self->header_read && !read_header(self)) {
    gst_pad_pause_task(pad);
    return;
  }
  push_pending_events(self);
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
  const GstFlowReturn ret = send_frame(self, got);
  if (ret != GST_FLOW_OK) pause_with(self, ret);
}

// A seek in time, forwards, once the header is known: what the demuxer can do.
struct TimeSeek {
  gdouble rate;
  GstSeekFlags flags;
  GstSeekType start_type, stop_type;
  gint64 start, stop;
};

bool parse_time_seek(const GstQuartetDemux* self, GstEvent* event, TimeSeek& seek) {
  GstFormat format;
  gst_event_parse_seek(event, &seek.rate, &format, &seek.flags, &seek.start_type, &seek.start,
                       &seek.stop_type, &seek.stop);
  return format == GST_FORMAT_TIME && seek.rate > 0.0 && self->header_read;
}

// Applies a time seek to `segment`.
void do_time_seek(GstSegment& segment, const TimeSeek& seek) {
  gboolean update;
  gst_segment_do_seek(&segment, seek.rate, GST_FORMAT_TIME, seek.flags, seek.start_type, seek.start,
                      seek.stop_type, seek.stop, &update);
}

bool perform_seek(GstQuartetDemux* self, GstEvent* event) {
  TimeSeek seek;
  if (!parse_time_seek(self, event, seek)) return false;
  const GstSeekFlags flags = seek.flags;
  const bool flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
  if (flush)
    gst_pad_push_event(self->srcpad, gst_event_new_flush_start());
  else
    gst_pad_pause_task(self->sinkpad);
  GST_PAD_STREAM_LOCK(self->sinkpad);
  do_time_seek(self->segment, seek);
  const uint64_t first = first_frame_for(self, self->segment);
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

// --- push mode ---------------------------------------------------------------

enum class HeaderState { WAITING, READ, FAILED };

// The header from the held bytes, parsed from its start again as more arrive
// (only once they have doubled, so that a long header costs no more than
// twice its length). At the end of the stream a header still short fails.
HeaderState take_header(GstQuartetDemux* self, bool at_end) {
  if (self->header_failed) return HeaderState::FAILED;
  const gsize held = gst_adapter_available(self->adapter);
  if (!at_end && held < 2 * self->header_tried) return HeaderState::WAITING;
  HeldStream stream;
  stream.adapter = self->adapter;
  FILE* file = open_held_stream(stream);
  std::string why = "cannot read";
  const bool ok = file != nullptr && quartet::open_coded_file(self->reader, file, why);
  const int64_t end = ok ? ftello(file) : 0;
  if (file != nullptr) fclose(file);
  self->reader.file = nullptr;
  if (!ok && stream.starved && !at_end) {
    if (held <= MAX_PUSHED_HEADER_BYTES) {
      self->header_tried = held;
      return HeaderState::WAITING;
    }
    why = "no frames within the first " + std::to_string(MAX_PUSHED_HEADER_BYTES >> 20) +
          " MiB of the stream; not a quartet file, or one whose header holds more than a "
          "stream may bring (read it from a file)";
  }
  if (!ok || end < 0) {
    header_error(self, why);
    self->header_failed = true;
    return HeaderState::FAILED;
  }
  self->data_start = end;
  gst_adapter_flush(self->adapter, gsize(end));
  self->offset = uint64_t(end);
  announce_stream(self);
  return HeaderState::READ;
}

void send_eos(GstQuartetDemux* self) {
  if (self->eos_sent) return;
  push_pending_events(self);
  gst_pad_push_event(self->srcpad, gst_event_new_eos());
  self->eos_sent = true;
}

// Sends every whole frame held; at the end of the stream also the part of a
// last frame that came.
GstFlowReturn send_held_frames(GstQuartetDemux* self, bool at_end) {
  const uint64_t frame_bytes = uint64_t(self->reader.format.frame_bytes);
  GstFlowReturn ret = GST_FLOW_OK;
  while (ret == GST_FLOW_OK) {
    // A seek upstream that landed before a frame's start: up to it.
    const uint64_t frame_at = uint64_t(self->data_start) + self->next_frame * frame_bytes;
    if (self->offset < frame_at) {
      const gsize held = gst_adapter_available(self->adapter);
      const uint64_t skip = std::min<uint64_t>(frame_at - self->offset, held);
      gst_adapter_flush(self->adapter, gsize(skip));
      self->offset += skip;
      if (self->offset < frame_at) return GST_FLOW_OK;
    }
    uint64_t wanted = frame_bytes;
    if (self->data_bytes != quartet::LENGTH_UNKNOWN) {
      const uint64_t taken = self->next_frame * frame_bytes;
      if (taken >= self->data_bytes) return GST_FLOW_EOS;  // what follows the data is no audio
      wanted = std::min(wanted, self->data_bytes - taken);
    }
    const gsize held = gst_adapter_available(self->adapter);
    if (held < wanted) {
      if (!at_end || held == 0) return GST_FLOW_OK;
      wanted = held;
    }
    gst_adapter_copy(self->adapter, self->frame, 0, gsize(wanted));
    gst_adapter_flush(self->adapter, gsize(wanted));
    self->offset += wanted;
    std::fill(self->frame + wanted, self->frame + frame_bytes, uint8_t(0));
    ret = send_frame(self, int32_t(wanted));
  }
  return ret;
}

GstFlowReturn demux_chain(GstPad*, GstObject* parent, GstBuffer* buffer) {
  auto* self = reinterpret_cast<GstQuartetDemux*>(parent);
  if (self->eos_sent || self->header_failed) {
    gst_buffer_unref(buffer);
    return self->header_failed ? GST_FLOW_ERROR : GST_FLOW_EOS;
  }
  gst_adapter_push(self->adapter, buffer);
  if (!self->header_read) {
    const HeaderState state = take_header(self, false);
    if (state != HeaderState::READ)
      return state == HeaderState::FAILED ? GST_FLOW_ERROR : GST_FLOW_OK;
  }
  const GstFlowReturn ret = send_held_frames(self, false);
  if (ret == GST_FLOW_EOS) send_eos(self);
  return ret;
}

// A byte segment from upstream says where the bytes that follow lie; after
// a seek it is the one asked for, and the seek's own segment goes downstream.
void take_byte_segment(GstQuartetDemux* self, const GstSegment* bytes) {
  GST_OBJECT_LOCK(self);
  if (self->seek_pending && self->header_read) self->segment = self->seek_segment;
  self->seek_pending = false;
  GST_OBJECT_UNLOCK(self);
  gst_adapter_clear(self->adapter);
  self->offset = bytes->start;
  if (!self->header_read) return;
  const uint64_t frame_bytes = uint64_t(self->reader.format.frame_bytes);
  const uint64_t start = uint64_t(self->data_start);
  self->next_frame =
      self->offset <= start ? 0 : (self->offset - start + frame_bytes - 1) / frame_bytes;
  self->segment_pending = true;
  self->discont = true;
}

gboolean demux_sink_event(GstPad* pad, GstObject* parent, GstEvent* event) {
  auto* self = reinterpret_cast<GstQuartetDemux*>(parent);
  if (!self->push_mode) return gst_pad_event_default(pad, parent, event);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_SEGMENT: {
      const GstSegment* segment = nullptr;
      gst_event_parse_segment(event, &segment);
      if (segment->format == GST_FORMAT_BYTES) take_byte_segment(self, segment);
      gst_event_unref(event);
      return TRUE;
    }
    case GST_EVENT_STREAM_START:  // the demuxer's own go downstream
    case GST_EVENT_CAPS:
    case GST_EVENT_TAG:
      gst_event_unref(event);
      return TRUE;
    case GST_EVENT_FLUSH_STOP:
      gst_adapter_clear(self->adapter);
      self->eos_sent = false;
      return gst_pad_event_default(pad, parent, event);
    case GST_EVENT_EOS: {
      gst_event_unref(event);
      if (!self->header_read && take_header(self, true) != HeaderState::READ) return TRUE;
      if (!self->eos_sent) send_held_frames(self, true);
      send_eos(self);
      return TRUE;
    }
    default:
      return gst_pad_event_default(pad, parent, event);
  }
}

bool upstream_seekable(GstQuartetDemux* self) {
  GstQuery* query = gst_query_new_seeking(GST_FORMAT_BYTES);
  gboolean seekable = FALSE;
  if (gst_pad_peer_query(self->sinkpad, query))
    gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
  gst_query_unref(query);
  return seekable;
}

// A seek in time becomes one in bytes, to the frame it starts from, which
// upstream carries out if it can.
bool seek_upstream(GstQuartetDemux* self, GstEvent* event) {
  TimeSeek seek;
  if (!parse_time_seek(self, event, seek)) return false;
  const GstSeekFlags flags = seek.flags;
  GST_OBJECT_LOCK(self);
  GstSegment segment = self->segment;
  GST_OBJECT_UNLOCK(self);
  do_time_seek(segment, seek);
  segment.position = segment.start;
  const uint64_t frame = first_frame_for(self, segment);
  const gint64 byte = self->data_start + gint64(frame * uint64_t(self->reader.format.frame_bytes));
  GstEvent* bytes = gst_event_new_seek(1.0, GST_FORMAT_BYTES, flags, GST_SEEK_TYPE_SET, byte,
                                       GST_SEEK_TYPE_NONE, -1);
  gst_event_set_seqnum(bytes, gst_event_get_seqnum(event));
  const bool seekable = upstream_seekable(self);
  if (seekable) {
    GST_OBJECT_LOCK(self);
    self->seek_pending = true;
    self->seek_segment = segment;
    GST_OBJECT_UNLOCK(self);
    if (gst_pad_push_event(self->sinkpad, bytes)) return true;
    GST_OBJECT_LOCK(self);
    self->seek_pending = false;
    GST_OBJECT_UNLOCK(self);
  } else {
    gst_event_unref(bytes);
  }
  GST_ELEMENT_WARNING(self, RESOURCE, SEEK, ("Cannot seek: the source cannot seek."),
                      ("the quartet stream comes from a source that cannot seek in bytes (a pipe "
                       "or a live stream); it plays on from where it is"));
  return false;
}

// --- both --------------------------------------------------------------------

gboolean demux_src_event(GstPad* pad, GstObject* parent, GstEvent* event) {
  auto* self = reinterpret_cast<GstQuartetDemux*>(parent);
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
    const bool ok = self->push_mode ? seek_upstream(self, event) : perform_seek(self, event);
    gst_event_unref(event);
    return ok;
  }
  return gst_pad_event_default(pad, parent, event);
}

gboolean demux_src_query(GstPad* pad, GstObject* parent, GstQuery* query) {
  auto* self = reinterpret_cast<GstQuartetDemux*>(parent);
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
      const bool seekable = self->header_read && (!self->push_mode || upstream_seekable(self));
      gst_query_set_seeking(
          query, GST_FORMAT_TIME, seekable, 0,
          length == quartet::LENGTH_UNKNOWN ? -1 : gint64(samples_to_time(length)));
      return TRUE;
    }
    default:
      return gst_pad_query_default(pad, parent, query);
  }
}

// Pulled from a source that reads at random (a file); else pushed (a pipe,
// the network, an application), and read as it comes.
gboolean demux_sink_activate(GstPad* pad, GstObject*) {
  GstQuery* query = gst_query_new_scheduling();
  const bool pull =
      gst_pad_peer_query(pad, query) && gst_query_has_scheduling_mode_with_flags(
                                            query, GST_PAD_MODE_PULL, GST_SCHEDULING_FLAG_SEEKABLE);
  gst_query_unref(query);
  return gst_pad_activate_mode(pad, pull ? GST_PAD_MODE_PULL : GST_PAD_MODE_PUSH, TRUE);
}

void start_stream(GstQuartetDemux* self, bool push_mode) {
  gst_segment_init(&self->segment, GST_FORMAT_TIME);
  self->segment_pending = true;
  self->tags_pending = false;
  self->discont = true;
  self->next_frame = 0;
  self->push_mode = push_mode;
  self->offset = 0;
  self->header_tried = 0;
  self->eos_sent = false;
  self->seek_pending = false;
  self->header_failed = false;
  self->in_order = !push_mode;  // pushed frames are not read through the file library
  gst_adapter_clear(self->adapter);
}

gboolean demux_sink_activate_mode(GstPad* pad, GstObject* parent, GstPadMode mode,
                                  gboolean active) {
  auto* self = reinterpret_cast<GstQuartetDemux*>(parent);
  if (mode == GST_PAD_MODE_PUSH) {
    if (active) {
      start_stream(self, true);
    } else {
      gst_adapter_clear(self->adapter);
      self->header_read = false;
    }
    return TRUE;
  }
  if (mode != GST_PAD_MODE_PULL) return FALSE;
  if (!active) {
    const gboolean ok = gst_pad_stop_task(pad);
    close_file(self);
    return ok;
  }
  start_stream(self, false);
  return gst_pad_start_task(pad, demux_loop, pad, nullptr);
}

void demux_finalize(GObject* object) {
  auto* self = reinterpret_cast<GstQuartetDemux*>(object);
  g_object_unref(self->adapter);
  std::destroy_at(&self->reader);
  G_OBJECT_CLASS(gst_quartet_demux_parent_class)->finalize(object);
}

}  // namespace

static void gst_quartet_demux_class_init(GstQuartetDemuxClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = demux_finalize;
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  add_pad_templates(element_class, file_template_caps(), coded_template_caps());
  gst_element_class_set_static_metadata(element_class, "quartet file demuxer", "Codec/Demuxer",
                                        "Reads quartet frames from a quartet file",
                                        "the quartet project");
  GST_DEBUG_CATEGORY_INIT(quartet_demux_debug, "quartetdemux", 0, "quartet file demuxer");
}

static void gst_quartet_demux_init(GstQuartetDemux* self) {
  GstElementClass* klass = GST_ELEMENT_GET_CLASS(self);
  self->sinkpad =
      gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "sink"), "sink");
  gst_pad_set_activate_function(self->sinkpad, demux_sink_activate);
  gst_pad_set_activatemode_function(self->sinkpad, demux_sink_activate_mode);
  gst_pad_set_chain_function(self->sinkpad, demux_chain);
  gst_pad_set_event_function(self->sinkpad, demux_sink_event);
  gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);
  self->srcpad = gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "src"), "src");
  gst_pad_set_event_function(self->srcpad, demux_src_event);
  gst_pad_set_query_function(self->srcpad, demux_src_query);
  gst_pad_use_fixed_caps(self->srcpad);
  gst_element_add_pad(GST_ELEMENT(self), self->srcpad);
  self->file = nullptr;
  new (&self->reader) quartet::CodedReader();
  self->header_read = false;
  self->header_failed = false;
  self->push_mode = false;
  self->adapter = gst_adapter_new();
}
