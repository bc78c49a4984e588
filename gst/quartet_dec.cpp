/*
 * Turns each coded frame into one buffer of interleaved 16-bit PCM, less the samples its clipping
 * metadata removes. The base class drives it: caps fill params and start the decoder, every frame
 * then decodes into the decoder's own PCM, and a hard flush restarts it from the same params. A
 * null decoder handle stands for "not running", and frames are refused in that state.
 */
#include "quartet_dec.h"

#include <gst/audio/audio.h>
#include <gst/audio/gstaudiodecoder.h>

#include <algorithm>
#include <new>
#include <string>

#include "quartet.h"
#include "stream_caps.h"
#include "stream_decoder.h"

using namespace quartet::gst;

GST_DEBUG_CATEGORY_STATIC(quartet_dec_debug);
#define GST_CAT_DEFAULT quartet_dec_debug

enum { PROP_0, PROP_REFERENCE };

// GObject allocates this as zeroed memory and runs no C++ constructors, so members that need one
// are built in the init function. The parent must stay first, since the casts between the types
// rely on it.
struct GstQuartetDec {
  GstAudioDecoder parent;
  gboolean reference;  // decode as the library's exports do, bit for bit
  quartet::FrameDecoder decoder;
  // Set from the caps; a restart after a flush reads them again.
  StreamParams params;
  uint64_t concealed;
};

struct GstQuartetDecClass {
  GstAudioDecoderClass parent_class;
};

G_DEFINE_TYPE(GstQuartetDec, gst_quartet_dec, GST_TYPE_AUDIO_DECODER)

namespace {

bool running(const GstQuartetDec* self) { return self->decoder.handle != nullptr; }

void stop_decoder(GstQuartetDec* self) { quartet::stop_frame_decoder(self->decoder); }

// Works from params and reference as they stand, so params must be stored first. It is also called
// while a decoder is running, on new caps and on a hard flush. A failure is posted as an element
// error with the library's reason.
bool start_decoder(GstQuartetDec* self) {
  const StreamParams& p = self->params;
  std::string why;
  if (quartet::start_frame_decoder(self->decoder, p.channels, p.stereo_mode, p.frame_bytes,
                                   self->reference, why))
    return true;
  GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS, (nullptr), ("%s", why.c_str()));
  return false;
}

gboolean dec_set_format(GstAudioDecoder* dec, GstCaps* caps) {
  auto* self = reinterpret_cast<GstQuartetDec*>(dec);
  StreamParams params;
  if (!parse_coded_caps(caps, params)) {
    GST_WARNING_OBJECT(self, "caps %" GST_PTR_FORMAT " do not describe a stream", caps);
    return FALSE;
  }
  // Stored only once the caps have parsed, so rejected caps leave the earlier params in place.
  self->params = params;
  if (!start_decoder(self)) return FALSE;
  GstAudioInfo info;
  gst_audio_info_init(&info);
  static const GstAudioChannelPosition mono[] = {GST_AUDIO_CHANNEL_POSITION_MONO};
  static const GstAudioChannelPosition stereo[] = {GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT,
                                                   GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT};
  gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16LE, QUARTET_SAMPLE_RATE, params.channels,
                            params.channels == 1 ? mono : stereo);
  return gst_audio_decoder_set_output_format(dec, &info);
}

// Decodes one frame; a frame the library rejects, or one of the wrong size,
// is concealed.
void decode_into_pcm(GstQuartetDec* self, const GstMapInfo& map) {
  if (quartet::decode_frame(self->decoder, map.data, map.size)) return;
  ++self->concealed;
  GST_ELEMENT_WARNING(
      self, STREAM, DECODE, ("A damaged frame was concealed."),
      ("frame of %" G_GSIZE_FORMAT " bytes rejected; %" G_GUINT64_FORMAT " concealed so far",
       map.size, self->concealed));
}

GstFlowReturn dec_handle_frame(GstAudioDecoder* dec, GstBuffer* buffer) {
  auto* self = reinterpret_cast<GstQuartetDec*>(dec);
  if (buffer == nullptr) return GST_FLOW_OK;  // nothing is held back
  if (!running(self)) return GST_FLOW_NOT_NEGOTIATED;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
  // Decoding comes before clipping: even a frame that is clipped away entirely has to pass through
  // the decoder, whose memory the following frames build on.
  decode_into_pcm(self, map);
  gst_buffer_unmap(buffer, &map);

  // The encoder's delay in front and its padding behind the source.
  uint64_t clip_start = 0, clip_end = 0;
  const GstAudioClippingMeta* clip = gst_buffer_get_audio_clipping_meta(buffer);
  // In the default format the clip counts are samples per channel; metadata in another format is
  // ignored.
  if (clip != nullptr && clip->format == GST_FORMAT_DEFAULT) {
    clip_start = std::min<uint64_t>(clip->start, QUARTET_FRAME_SAMPLES);
    // Limited to what the start clip leaves, so that the unsigned subtraction below cannot wrap.
    // Were a frame 1000 samples, a start of 300 and an end of 900 would give an end clip of 700
    // and keep 0.
    clip_end = std::min<uint64_t>(clip->end, QUARTET_FRAME_SAMPLES - clip_start);
  }
  const uint64_t kept = QUARTET_FRAME_SAMPLES - clip_start - clip_end;
  // A null buffer with a count of 1 tells the base class that the input frame is used up without
  // output.
  if (kept == 0) return gst_audio_decoder_finish_frame(dec, nullptr, 1);
  // One sample of all channels: 2 bytes for mono, 4 for stereo. A start clip of 100 in stereo
  // skips 400 bytes.
  const size_t sample_bytes = sizeof(int16_t) * size_t(self->params.channels);
  // Copied, because the next frame is decoded into the same PCM while downstream may still hold
  // this buffer.
  GstBuffer* out = gst_buffer_new_memdup(
      reinterpret_cast<const uint8_t*>(self->decoder.pcm) + clip_start * sample_bytes,
      kept * sample_bytes);
  return gst_audio_decoder_finish_frame(dec, out, 1);
}

void dec_flush(GstAudioDecoder* dec, gboolean hard) {
  auto* self = reinterpret_cast<GstQuartetDec*>(dec);
  // After a seek the demuxer sends frames ahead of the target to refill the
  // decoder's memory; a fresh decoder keeps no audio of the old position.
  if (hard && running(self)) start_decoder(self);
}

gboolean dec_start(GstAudioDecoder* dec) {
  auto* self = reinterpret_cast<GstQuartetDec*>(dec);
  self->concealed = 0;
  // No audio is held back between frames, so the base class need not ask for leftovers with a null
  // buffer.
  gst_audio_decoder_set_drainable(dec, FALSE);
  return TRUE;
}

gboolean dec_stop(GstAudioDecoder* dec) {
  stop_decoder(reinterpret_cast<GstQuartetDec*>(dec));
  return TRUE;
}

void dec_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  auto* self = reinterpret_cast<GstQuartetDec*>(object);
  if (id == PROP_REFERENCE) {
    // Read only when a decoder starts, hence the property is marked as changeable up to the READY
    // state; a running decoder keeps its mode.
    self->reference = g_value_get_boolean(value);
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void dec_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  auto* self = reinterpret_cast<GstQuartetDec*>(object);
  if (id == PROP_REFERENCE) {
    g_value_set_boolean(value, self->reference);
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

}  // namespace

static void gst_quartet_dec_class_init(GstQuartetDecClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  GstAudioDecoderClass* dec_class = GST_AUDIO_DECODER_CLASS(klass);
  object_class->set_property = dec_set_property;
  object_class->get_property = dec_get_property;
  g_object_class_install_property(
      object_class, PROP_REFERENCE,
      g_param_spec_boolean(
          "reference", "Reference decoding",
          "Decode bit for bit as the library's exported functions do (a little more noise)", FALSE,
          GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY)));
  add_pad_templates(element_class, coded_template_caps(), raw_template_caps());
  gst_element_class_set_static_metadata(element_class, "quartet decoder", "Codec/Decoder/Audio",
                                        "Decodes quartet frames into 16-bit PCM",
                                        "the quartet project");
  dec_class->set_format = dec_set_format;
  dec_class->handle_frame = dec_handle_frame;
  dec_class->flush = dec_flush;
  dec_class->start = dec_start;
  dec_class->stop = dec_stop;
  GST_DEBUG_CATEGORY_INIT(quartet_dec_debug, "quartetdec", 0, "quartet decoder");
}

static void gst_quartet_dec_init(GstQuartetDec* self) {
  self->reference = FALSE;
  // Constructs the decoder in place in the instance memory, without allocating.
  new (&self->decoder) quartet::FrameDecoder();
  self->concealed = 0;
  // Makes the base class insist on caps before data, so set_format runs ahead of the first frame.
  gst_audio_decoder_set_needs_format(GST_AUDIO_DECODER(self), TRUE);
}
