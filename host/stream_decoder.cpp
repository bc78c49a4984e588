/*
 * Decodes a stream frame by frame and cuts the output to the source. Coded bytes gather in
 * decode_bytes until a frame is whole, decode_stream_frame then decodes or conceals it, and
 * frame_span tells which samples belong to the source. The counters in StreamDecoder carry
 * position and damage between calls, so frames must come in order, with decode_lost_frame standing
 * in for a missing one. Call start_stream_decoder first, finish_stream_decoder after the last
 * bytes, and stop_stream_decoder to release the handle.
 */
#include "stream_decoder.h"

#include <algorithm>
#include <cstring>

#include "api/decoder_setup.h"
#include "messages.h"
#include "quartet.h"

namespace quartet {

// With a delay of 2189, frames 0 and 1 keep nothing; frame 2 covers 2048 to 3072, so it drops 141
// samples and keeps 883. For a source of 1000 samples, frame 3 keeps the last 117.
FrameSpan frame_span(uint64_t index, uint32_t delay, uint64_t source_frames) {
  const uint64_t begin = index * FRAME_SAMPLES;  // on the decoder's delayed timeline
  const uint64_t end = begin + FRAME_SAMPLES;
  // Leaves room for adding the delay below without wrapping past UINT64_MAX.
  const uint64_t source_end = source_frames == LENGTH_UNKNOWN ? UINT64_MAX - delay : source_frames;
  const uint64_t keep_from = std::clamp<uint64_t>(delay, begin, end);
  const uint64_t keep_to = std::clamp<uint64_t>(source_end + delay, keep_from, end);
  FrameSpan span;
  span.clip_start = uint32_t(keep_from - begin);
  span.clip_end = uint32_t(end - keep_to);
  span.kept = uint32_t(keep_to - keep_from);
  span.first = keep_from > delay ? keep_from - delay : 0;  // a frame wholly before the start: 0
  return span;
}

bool start_frame_decoder(FrameDecoder& dec, int32_t channels, int32_t stereo_mode,
                         int32_t frame_bytes, bool reference, std::string& why) {
  stop_frame_decoder(dec);
  dec.channels = channels;
  dec.frame_bytes = frame_bytes;
  int32_t rc = OpenDecoder(&dec.handle);
  if (rc == QUARTET_OK)
    rc = init_decoder_with_merge(dec.handle, channels * FRAME_SAMPLES, channels, stereo_mode,
                                 frame_bytes * 8, SAMPLE_RATE,
                                 reference ? MERGE_REFERENCE : MERGE_PRECISE);
  if (rc == QUARTET_OK) return true;
  why = decoder_refused_text(rc);
  stop_frame_decoder(dec);
  return false;
}

void stop_frame_decoder(FrameDecoder& dec) {
  if (!dec.handle) return;
  mqFreeDecoder(dec.handle);
  CloseDecoder(dec.handle);
  dec.handle = nullptr;
}

bool decode_frame(FrameDecoder& dec, const uint8_t* frame, size_t size) {
  if (frame && size == size_t(dec.frame_bytes) &&
      mqDecode(dec.handle, frame, 0, dec.pcm) == QUARTET_OK)
    return true;
  // A rejected frame leaves dec.pcm untouched, so without this call the previous frame's sound
  // would repeat. If concealment fails too, the output is silence.
  if (mqDecode(dec.handle, nullptr, -1, dec.pcm) != QUARTET_OK)
    std::memset(dec.pcm, 0, sizeof dec.pcm);
  return false;
}

bool start_stream_decoder(StreamDecoder& dec, const CodedFormat& format, bool reference,
                          std::string& why) {
  stop_stream_decoder(dec);
  dec = StreamDecoder{};
  dec.format = format;
  return start_frame_decoder(dec.frames, format.channels, format.stereo_mode, format.frame_bytes,
                             reference, why);
}

void stop_stream_decoder(StreamDecoder& dec) { stop_frame_decoder(dec.frames); }

KeptSamples decode_stream_frame(StreamDecoder& dec, const uint8_t* frame, size_t size) {
  KeptSamples kept;
  kept.concealed = !decode_frame(dec.frames, frame, size);
  if (kept.concealed && frame) ++dec.damaged;
  const FrameSpan span =
      frame_span(dec.index++, uint32_t(dec.format.encoder_delay), dec.format.source_frames);
  // Points into the decoder's own buffer, which the next decode overwrites.
  kept.pcm = dec.frames.pcm + size_t(span.clip_start) * size_t(dec.format.channels);
  kept.frames = span.kept;
  dec.given += span.kept;
  return kept;
}

bool source_complete(const StreamDecoder& dec) {
  return dec.format.source_frames != LENGTH_UNKNOWN && dec.given >= dec.format.source_frames;
}

namespace {

void keep(const KeptSamples& kept, int32_t channels, std::vector<int16_t>& out) {
  out.insert(out.end(), kept.pcm, kept.pcm + kept.frames * uint64_t(channels));
}

}  // namespace

void decode_bytes(StreamDecoder& dec, const uint8_t* bytes, size_t count,
                  std::vector<int16_t>& out) {
  const size_t frame_bytes = size_t(dec.format.frame_bytes);
  while (count > 0) {
    // Takes no more than the current frame still lacks: with 384-byte frames and 300 bytes held,
    // 84 complete it and the rest starts the next.
    const size_t step = std::min(count, frame_bytes - size_t(dec.partial));
    std::memcpy(dec.frame + dec.partial, bytes, step);
    bytes += step;
    count -= step;
    dec.partial += int32_t(step);
    if (size_t(dec.partial) < frame_bytes) continue;
    dec.partial = 0;
    if (!source_complete(dec))
      keep(decode_stream_frame(dec, dec.frame, frame_bytes), dec.format.channels, out);
  }
}

void decode_lost_frame(StreamDecoder& dec, std::vector<int16_t>& out) {
  if (source_complete(dec)) return;
  keep(decode_stream_frame(dec, nullptr, 0), dec.format.channels, out);
}

void finish_stream_decoder(StreamDecoder& dec, std::vector<int16_t>& out) {
  if (dec.partial > 0 && !source_complete(dec)) {
    dec.partial = 0;
    // Counted here because decode_lost_frame passes null, which adds nothing to the damage count.
    ++dec.damaged;
    dec.truncated = true;
    decode_lost_frame(dec, out);
  }
  // Also catches a stream that stops early on a frame boundary, with no partial frame left.
  if (dec.format.source_frames != LENGTH_UNKNOWN && !source_complete(dec)) dec.truncated = true;
}

std::string damage_text(const StreamDecoder& dec) {
  std::string cause;
  if (dec.damaged > 0) cause = plural(dec.damaged, "damaged frame") + " concealed";
  if (dec.truncated) cause += std::string(cause.empty() ? "" : "; ") + ENDS_EARLY;
  return cause;
}

}  // namespace quartet
