/*
 * Codes raw PCM into fixed-size quartet frames as a GstAudioEncoder subclass. enc_set_format
 * starts the encoder from the properties and announces the coded caps; enc_handle_frame then
 * copies each block of samples in, and push_frame codes it and hands the result to the base class.
 * That calls enc_pre_push, which stamps the frame from a running frame count and the stream's
 * first timestamp, caught earlier by a pad probe. A null buffer drains the encoder; a flush, or a
 * new segment after a drain, restarts it with the same channel count.
 */
#include "quartet_enc.h"

#include <gst/audio/gstaudioencoder.h>

#include <cstring>
#include <new>
#include <string>

#include "element_enums.h"
#include "options.h"
#include "quartet.h"
#include "stream_caps.h"
#include "stream_encoder.h"

using namespace quartet::gst;

GST_DEBUG_CATEGORY_STATIC(quartet_enc_debug);
#define GST_CAT_DEFAULT quartet_enc_debug

namespace {

enum { PROP_0, PROP_BITRATE, PROP_STEREO, PROP_ENCODER };

}  // namespace

struct GstQuartetEnc {
  GstAudioEncoder parent;
  // Properties, read when a stream starts.
  int32_t kbps;
  int32_t stereo;
  int32_t strategy;
  // The stream.
  quartet::StreamEncoder encoder;
  StreamParams params;
  uint64_t frames_out;  // pushed
  bool draining;
  bool input_seen;            // a buffer arrived since a stream began
  GstClockTime arrived_time;  // and the first timestamp since then
  GstClockTime first_time;    // the stream's first input timestamp, where its frames begin
};

struct GstQuartetEncClass {
  GstAudioEncoderClass parent_class;
};

G_DEFINE_TYPE(GstQuartetEnc, gst_quartet_enc, GST_TYPE_AUDIO_ENCODER)

namespace {

bool running(const GstQuartetEnc* self) { return self->encoder.handle != nullptr; }

void stop_encoder(GstQuartetEnc* self) { quartet::stop_stream_encoder(self->encoder); }

bool start_encoder(GstQuartetEnc* self, int32_t channels) {
  quartet::EncodeOptions options;
  options.kbps = self->kbps;
  options.stereo_mode = self->stereo;
  options.strategy = self->strategy;
  std::string why;
  // parse_bitrate comes first because it fills options.frame_bytes; when it refuses the rate, the
  // encoder is not started at all.
  if (!quartet::parse_bitrate(self->kbps, options.frame_bytes, why) ||
      !quartet::start_stream_encoder(self->encoder, channels, options, why)) {
    GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS, (nullptr), ("%s", why.c_str()));
    stop_encoder(self);
    return false;
  }
  StreamParams& p = self->params;
  p.channels = channels;
  p.kbps = self->kbps;
  p.frame_bytes = options.frame_bytes;
  // The mode is read back from the started encoder, since the property holds only a choice and the
  // caps must name the mode in use.
  p.stereo_mode = self->encoder.stereo_mode;
  self->frames_out = 0;
  self->draining = false;
  self->first_time = 0;
  return true;
}

// A new stream begins after a flush, a new segment (the base class drains at
// it) and caps of another format.
bool begins_stream(GstPad* pad, GstEvent* event) {
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_FLUSH_STOP:
    case GST_EVENT_SEGMENT:
      return true;
    case GST_EVENT_CAPS: {
      // Caps equal to the pad's current ones continue the stream. The pad's caps come with a
      // reference to drop, while those parsed from the event stay the event's.
      GstCaps *caps = nullptr, *current = gst_pad_get_current_caps(pad);
      gst_event_parse_caps(event, &caps);
      const bool other = current == nullptr || !gst_caps_is_equal(caps, current);
      if (current) gst_caps_unref(current);
      return other;
    }
    default:
      return false;
  }
}

// The base class hands the subclass its samples without their timestamps:
// the stream's first one is noted as it arrives.
GstPadProbeReturn note_first_time(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* self = static_cast<GstQuartetEnc*>(data);
  const GstPadProbeType type = GST_PAD_PROBE_INFO_TYPE(info);
  GstBuffer* buffer = (type & GST_PAD_PROBE_TYPE_BUFFER_LIST) != 0
                          ? gst_buffer_list_get(GST_PAD_PROBE_INFO_BUFFER_LIST(info), 0)
                          : GST_PAD_PROBE_INFO_BUFFER(info);
  if (buffer == nullptr || self->input_seen) return GST_PAD_PROBE_OK;
  self->arrived_time = GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) : 0;
  self->input_seen = true;
  return GST_PAD_PROBE_OK;
}

// Codes the encoder's block, of which `samples` are source, and pushes the frame.
GstFlowReturn push_frame(GstQuartetEnc* self, int samples) {
  quartet::encode_block(self->encoder, samples);
  GstBuffer* out = gst_audio_encoder_allocate_output_buffer(GST_AUDIO_ENCODER(self),
                                                            size_t(self->params.frame_bytes));
  if (out == nullptr) return GST_FLOW_ERROR;
  gst_buffer_fill(out, 0, self->encoder.frame, size_t(self->params.frame_bytes));
  // The base class takes the buffer over and calls enc_pre_push on the way out; samples tells it
  // how much input this frame uses up, which is 0 while draining.
  return gst_audio_encoder_finish_frame(GST_AUDIO_ENCODER(self), out, samples);
}

// The calls that carry the end of the source out.
GstFlowReturn drain(GstQuartetEnc* self) {
  // Set before the loop because enc_pre_push runs inside push_frame and needs the final length
  // from the first flushed frame on.
  self->draining = true;
  GstFlowReturn ret = GST_FLOW_OK;
  // Each call codes a block with no source in it. The loop ends when nothing is left to flush or
  // at the first flow that is not OK, which goes back to the base class.
  while (ret == GST_FLOW_OK && quartet::frames_to_flush(self->encoder) > 0)
    ret = push_frame(self, 0);
  return ret;
}

gboolean enc_set_format(GstAudioEncoder* enc, GstAudioInfo* info) {
  auto* self = reinterpret_cast<GstQuartetEnc*>(enc);
  // The encoder has to start first: coded_caps reads the params that start_encoder fills.
  if (!start_encoder(self, GST_AUDIO_INFO_CHANNELS(info))) return FALSE;
  GstCaps* caps = coded_caps(self->params);
  const gboolean ok = gst_audio_encoder_set_output_format(enc, caps);
  gst_caps_unref(caps);
  // Equal minimum and maximum, with one frame per call, make the base class hand over exactly one
  // block at a time. With the hard minimum off, the last block of a source may be shorter.
  gst_audio_encoder_set_frame_samples_min(enc, QUARTET_FRAME_SAMPLES);
  gst_audio_encoder_set_frame_samples_max(enc, QUARTET_FRAME_SAMPLES);
  gst_audio_encoder_set_frame_max(enc, 1);
  gst_audio_encoder_set_hard_min(enc, FALSE);
  gst_audio_encoder_set_lookahead(enc, QUARTET_DELAY_SAMPLES);
  // A full block has to be gathered before it is coded, and the codec delay comes on top, hence
  // the sum of both.
  const GstClockTime latency = samples_to_time(QUARTET_DELAY_SAMPLES + QUARTET_FRAME_SAMPLES);
  gst_audio_encoder_set_latency(enc, latency, latency);
  return ok;
}

GstFlowReturn enc_handle_frame(GstAudioEncoder* enc, GstBuffer* buffer) {
  auto* self = reinterpret_cast<GstQuartetEnc*>(enc);
  if (!running(self)) return GST_FLOW_NOT_NEGOTIATED;
  if (buffer == nullptr) return drain(self);
  const size_t block_bytes =
      size_t(self->params.channels) * quartet::FRAME_SAMPLES * sizeof(int16_t);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
  const size_t used = map.size < block_bytes ? map.size : block_bytes;
  std::memcpy(self->encoder.block, map.data, used);
  gst_buffer_unmap(buffer, &map);
  // Samples are counted per channel: 400 bytes of stereo are 400 / (2 * 2) = 100 samples.
  const int samples = int(used / (sizeof(int16_t) * size_t(self->params.channels)));
  // The new caps' first buffer arrives before the old stream is drained.
  if (self->encoder.source_frames == 0) self->first_time = self->arrived_time;
  // The last call of a source is filled with what follows its end.
  return push_frame(self, samples);
}

GstFlowReturn enc_pre_push(GstAudioEncoder* enc, GstBuffer** buffer) {
  auto* self = reinterpret_cast<GstQuartetEnc*>(enc);
  *buffer = gst_buffer_make_writable(*buffer);
  // While input still comes, the source's end is not known; in a drain source_frames is final.
  const uint64_t length = self->draining ? self->encoder.source_frames : LENGTH_UNKNOWN;
  stamp_frame(*buffer, quartet::frame_span(self->frames_out, QUARTET_DELAY_SAMPLES, length));
  // stamp_frame counts from the start of the stream, so the stream's own start is added: with a
  // first input at 2 s, a frame whose span begins at sample 44100 gets 3 s.
  GST_BUFFER_PTS(*buffer) += self->first_time;
  ++self->frames_out;
  return GST_FLOW_OK;
}

// The base class drops upstream's encoder tag as one that names the old
// coding; it is the source's software, which the file keeps as the tool does.
GstTagList* source_software(GstEvent* event) {
  // The caller owns the returned list, which may be empty. Null means the tags are not of stream
  // scope and are left to the base class.
  GstTagList* tags = nullptr;
  gst_event_parse_tag(event, &tags);
  if (gst_tag_list_get_scope(tags) != GST_TAG_SCOPE_STREAM) return nullptr;
  GstTagList* kept = gst_tag_list_new_empty();
  const gchar* value = nullptr;
  for (guint i = 0; gst_tag_list_peek_string_index(tags, GST_TAG_ENCODER, i, &value); ++i)
    gst_tag_list_add(kept, GST_TAG_MERGE_APPEND, GST_TAG_ENCODER, value, nullptr);
  return kept;
}

// Samples after a drained stream's flush or new segment begin a new stream,
// which the base class, being drained, does not announce. The pad still holds
// the old caps here: they are stored once the event is handled.
gboolean enc_sink_event(GstAudioEncoder* enc, GstEvent* event) {
  auto* self = reinterpret_cast<GstQuartetEnc*>(enc);
  const GstEventType type = GST_EVENT_TYPE(event);
  if (begins_stream(GST_AUDIO_ENCODER_SINK_PAD(enc), event)) self->input_seen = false;
  // Copied out now, because the base class's handler below consumes the event.
  GstTagList* software = type == GST_EVENT_TAG ? source_software(event) : nullptr;
  const gboolean ok = GST_AUDIO_ENCODER_CLASS(gst_quartet_enc_parent_class)->sink_event(enc, event);
  if (software != nullptr) {
    gst_audio_encoder_merge_tags(enc, software, GST_TAG_MERGE_REPLACE);
    gst_tag_list_unref(software);
  }
  // A stream that is not drained goes on with its encoder. After a flush in which enc_flush
  // already restarted it, draining is false, so it is not started twice.
  if ((type == GST_EVENT_FLUSH_STOP || type == GST_EVENT_SEGMENT) && running(self) &&
      self->draining)
    start_encoder(self, self->params.channels);
  return ok;
}

void enc_flush(GstAudioEncoder* enc) {
  auto* self = reinterpret_cast<GstQuartetEnc*>(enc);
  // Starts the stream over with the same channel count and a frame count of zero; before a format
  // is set there is nothing to restart.
  if (running(self)) start_encoder(self, self->params.channels);
}

gboolean enc_stop(GstAudioEncoder* enc) {
  stop_encoder(reinterpret_cast<GstQuartetEnc*>(enc));
  return TRUE;
}

// The setters only store the value; start_encoder reads it when a stream next starts, so a running
// encoder is not touched.
void enc_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  auto* self = reinterpret_cast<GstQuartetEnc*>(object);
  switch (id) {
    case PROP_BITRATE:
      self->kbps = g_value_get_enum(value);
      break;
    case PROP_STEREO:
      self->stereo = g_value_get_enum(value);
      break;
    case PROP_ENCODER:
      self->strategy = g_value_get_enum(value);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void enc_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  auto* self = reinterpret_cast<GstQuartetEnc*>(object);
  switch (id) {
    case PROP_BITRATE:
      g_value_set_enum(value, self->kbps);
      break;
    case PROP_STEREO:
      g_value_set_enum(value, self->stereo);
      break;
    case PROP_ENCODER:
      g_value_set_enum(value, self->strategy);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

}  // namespace

static void gst_quartet_enc_class_init(GstQuartetEncClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  GstAudioEncoderClass* enc_class = GST_AUDIO_ENCODER_CLASS(klass);
  object_class->set_property = enc_set_property;
  object_class->get_property = enc_get_property;
  const auto flags =
      GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY);
  g_object_class_install_property(
      object_class, PROP_BITRATE,
      g_param_spec_enum("bitrate", "Bit rate", "Bit rate in kbit/s", bitrate_enum_type(),
                        quartet::DEFAULT_KBPS, flags));
  g_object_class_install_property(
      object_class, PROP_STEREO,
      g_param_spec_enum("stereo", "Stereo coding", "How a channel pair is coded",
                        stereo_enum_type(), quartet::stereo_choice_by_name(quartet::DEFAULT_STEREO),
                        flags));
  g_object_class_install_property(
      object_class, PROP_ENCODER,
      g_param_spec_enum("encoder", "Encoder", "The encoder's coding decisions",
                        strategy_enum_type(), quartet::default_encoder(), flags));

  add_pad_templates(element_class, raw_template_caps(), coded_template_caps());
  gst_element_class_set_static_metadata(element_class, "quartet encoder", "Codec/Encoder/Audio",
                                        "Codes 16-bit PCM at 44100 Hz into quartet frames",
                                        "the quartet project");
  enc_class->set_format = enc_set_format;
  enc_class->handle_frame = enc_handle_frame;
  enc_class->pre_push = enc_pre_push;
  enc_class->flush = enc_flush;
  enc_class->sink_event = enc_sink_event;
  enc_class->stop = enc_stop;
  GST_DEBUG_CATEGORY_INIT(quartet_enc_debug, "quartetenc", 0, "quartet encoder");
}

static void gst_quartet_enc_init(GstQuartetEnc* self) {
  // These defaults must match the ones in the param specs, which GObject does not apply by itself
  // without a construct flag.
  self->kbps = quartet::DEFAULT_KBPS;
  self->stereo = quartet::stereo_choice_by_name(quartet::DEFAULT_STEREO);
  self->strategy = quartet::default_encoder();
  // GObject allocates the instance as zeroed memory and runs no C++ constructors, so this field is
  // constructed in place.
  new (&self->encoder) quartet::StreamEncoder();
  self->draining = false;
  self->input_seen = false;
  self->arrived_time = 0;
  self->first_time = 0;
  // The probe sees a buffer before the base class's chain function does, so arrived_time is set by
  // the time enc_handle_frame needs it. Both kinds are asked for because upstream may push lists.
  gst_pad_add_probe(GST_AUDIO_ENCODER_SINK_PAD(self),
                    GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                    note_first_time, self, nullptr);
}
