/*
 * Turns coded bytes, cut at any point, into 16-bit samples and trims them to the source's own
 * length. Bytes collect in dec.frame until a frame is whole; it is then decoded into dec.pcm, and
 * the part inside the source is appended to the output. A frame that fails to decode is replaced,
 * not dropped, so later audio keeps its place in time. Start the decoder first, feed it bytes or
 * lost frames in stream order, then finish it before reading the damage text.
 */
#include "stream_decoder.h"

#include <algorithm>
#include <cstring>

#include "api/decoder_setup.h"
#include "messages.h"
#include "quartet.h"

namespace quartet {

namespace {

// Keeps what follows the delay and precedes the end of the source.
void keep_samples(StreamDecoder &dec, std::vector<int16_t> &out) {
  // The delay may span several frames. If a frame had 1000 samples and the skip were 1300, the
  // first frame would give nothing and leave 300, and the second would give its last 700.
  const uint64_t offset = std::min<uint64_t>(dec.skip, FRAME_SAMPLES);
  dec.skip -= offset;
  const uint64_t count = std::min<uint64_t>(FRAME_SAMPLES - offset, dec.remaining);
  const size_t channels = size_t(dec.format.channels);
  const int16_t *from = dec.pcm + offset * channels;
  out.insert(out.end(), from, from + count * channels);
  // LENGTH_UNKNOWN is a marker, and counting it down would turn it into a real length.
  if (dec.remaining != LENGTH_UNKNOWN) dec.remaining -= count;
}

void conceal(StreamDecoder &dec) {
  // The same call as for a normal frame, with -1 in place of 0. If that fails too, the frame
  // becomes silence.
  if (mqDecode(dec.handle, dec.frame, -1, dec.pcm) != QUARTET_OK)
    std::memset(dec.pcm, 0, sizeof dec.pcm);
}

void decode_whole_frame(StreamDecoder &dec, std::vector<int16_t> &out) {
  // Cleared before the early return: with a full `partial`, decode_bytes would compute steps of 0
  // and loop forever.
  dec.partial = 0;
  if (dec.remaining == 0) return;
  if (mqDecode(dec.handle, dec.frame, 0, dec.pcm) != QUARTET_OK) {
    ++dec.damaged;
    conceal(dec);
  }
  keep_samples(dec, out);
}

}  // namespace

// dec.reference is read here to choose the merge, so it must be set before this call.
bool start_stream_decoder(StreamDecoder &dec, const CodedFormat &format, std::string &why) {
  dec.format = format;
  dec.skip = uint64_t(format.encoder_delay);
  dec.remaining = format.source_frames;
  const int32_t channels = format.channels;
  int32_t rc = OpenDecoder(&dec.handle);
  if (rc == QUARTET_OK)
    rc = init_decoder_with_merge(dec.handle, channels * FRAME_SAMPLES, channels, format.stereo_mode,
                                 format.frame_bytes * 8, SAMPLE_RATE,
                                 dec.reference ? MERGE_REFERENCE : MERGE_PRECISE);
  if (rc == QUARTET_OK) return true;
  why = "the decoder refused to start (" + result_code_text(rc) + ")";
  // Frees the handle if it was opened; stop_stream_decoder returns at once when it is null, and so
  // can be called again later.
  stop_stream_decoder(dec);
  return false;
}

void stop_stream_decoder(StreamDecoder &dec) {
  if (!dec.handle) return;
  mqFreeDecoder(dec.handle);
  CloseDecoder(dec.handle);
  dec.handle = nullptr;
}

void decode_bytes(StreamDecoder &dec, const uint8_t *bytes, size_t count,
                  std::vector<int16_t> &out) {
  const size_t frame_bytes = size_t(dec.format.frame_bytes);
  while (count > 0) {
    // Takes what completes the current frame, or all that is left. With frames of 400 bytes, 100
    // already held and 900 given, the steps are 300, 400 and 200, and the last 200 wait for the
    // next call.
    const size_t step = std::min(count, frame_bytes - size_t(dec.partial));
    std::memcpy(dec.frame + dec.partial, bytes, step);
    bytes += step;
    count -= step;
    dec.partial += int32_t(step);
    if (size_t(dec.partial) == frame_bytes) decode_whole_frame(dec, out);
  }
}

// Conceals a frame without adding to dec.damaged; a caller that wants it counted does so itself,
// as finish_stream_decoder does.
void decode_lost_frame(StreamDecoder &dec, std::vector<int16_t> &out) {
  if (dec.remaining == 0) return;
  conceal(dec);
  keep_samples(dec, out);
}

void finish_stream_decoder(StreamDecoder &dec, std::vector<int16_t> &out) {
  // A cut-off last frame counts as damage only while source samples are still due; leftover bytes
  // after the end of the source are ignored.
  if (dec.partial > 0 && dec.remaining > 0) {
    dec.partial = 0;
    ++dec.damaged;
    dec.truncated = true;
    decode_lost_frame(dec, out);
  }
  // Whole frames may also stop short of the stated length. With an unknown length this cannot be
  // detected.
  if (dec.remaining != LENGTH_UNKNOWN && dec.remaining > 0) dec.truncated = true;
}

std::string damage_text(const StreamDecoder &dec) {
  std::string cause;
  if (dec.damaged > 0)
    cause = std::to_string(dec.damaged) +
            (dec.damaged == 1 ? " damaged frame" : " damaged frames") + " concealed";
  if (dec.truncated) cause += std::string(cause.empty() ? "" : "; ") + "the stream ends early";
  return cause;
}

}  // namespace quartet
