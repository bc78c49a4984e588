/*
 * Turns samples into a coded file and back, or walks a file's frames just to describe it. Writing
 * runs start_file_encoder, then write_samples calls, then finish_file_encoder, all on one
 * FileEncoder; samples at a foreign rate pass through its resampler before they reach the encoder,
 * which hands finished frames to the writer. Reading opens the header first, because the frame
 * size that drives the loops comes from it.
 */
#include "coded_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "messages.h"

namespace quartet {

bool start_file_encoder(FileEncoder& out, FILE* file, const FileSource& source,
                        const EncodeOptions& options, std::string& why) {
  uint64_t length = source.length;
  if (source.sample_rate != SAMPLE_RATE) {
    if (!start_resampler(out.resampler, source.sample_rate, source.channels, length, why))
      return false;
    length = out.resampler.expected;
  }
  if (!start_stream_encoder(out.enc, source.channels, options, why)) return false;
  CodedFormat format;
  format.channels = source.channels;
  // Taken from the started encoder, because options.stereo_mode may be 0, which leaves the choice
  // to the strategy.
  format.stereo_mode = out.enc.stereo_mode;
  format.frame_bytes = options.frame_bytes;
  format.encoder_delay = ENCODER_DELAY;
  format.source_frames = length;
  return begin_coded_file(out.writer, file, format, source.tag_chunk) || write_failed(out, why);
}

void release_file_encoder(FileEncoder& out) {
  stop_stream_encoder(out.enc);
  stop_resampler(out.resampler);
}

bool write_failed(FileEncoder& out, std::string& why) {
  // The first cause is kept: a later failure with another errno does not replace it, and an errno
  // of 0 becomes EIO.
  if (out.write_errno == 0) out.write_errno = errno ? errno : EIO;
  errno = out.write_errno;
  why = write_failed_cause();
  return false;
}

bool finish_file_encoder(FileEncoder& out, std::string& why) {
  auto emit = [&out](const uint8_t* frame) { return write_coded_frame(out.writer, frame); };
  auto sink = [&](const float* resampled, uint64_t frames) {
    return encode_samples(out.enc, resampled, frames, emit);
  };
  // The resampler's tail has to be encoded before finish_stream ends the stream; both steps are
  // skipped once the encoder is finished.
  const bool drained =
      out.enc.finished || !out.resampler.soxr || drain_resampler(out.resampler, sink);
  const bool coded = drained && (out.enc.finished || finish_stream(out.enc, emit));
  release_file_encoder(out);
  if (!coded || !finish_coded_file(out.writer, out.enc.source_frames))
    return write_failed(out, why);
  return true;
}

bool decode_coded_file(FILE* file, uint64_t file_bytes, bool reference, CodedReader& reader,
                       StreamDecoder& dec, ChecksumReport& checksums, std::vector<int16_t>& out,
                       std::string& why) {
  if (!open_coded_file(reader, file, why) ||
      !start_stream_decoder(dec, reader.format, reference, why))
    return false;
  // Room for what the frames present can give, whatever length a damaged header claims.
  const uint64_t most = (file_bytes / uint64_t(reader.format.frame_bytes) + 1) * FRAME_SAMPLES;
  // For a 10000-byte file of 400-byte frames `most` is 26 frames' worth, so a header claiming
  // billions reserves no more. An unknown length reserves nothing and the vector grows.
  if (reader.format.source_frames != LENGTH_UNKNOWN)
    out.reserve(size_t(std::min(reader.format.source_frames, most)) *
                size_t(reader.format.channels));
  uint8_t frame[MAX_FRAME_BYTES];
  while (!source_complete(dec)) {
    const int32_t got = read_coded_frame(reader, frame);
    if (got < 0) {
      why = "read error";
      stop_stream_decoder(dec);
      return false;
    }
    if (got == 0) break;
    const uint64_t damaged = dec.damaged;
    decode_bytes(dec, frame, size_t(got), out);
    // A rise in the count across this one decode_bytes call ties the damage to the frame just
    // read.
    if (dec.damaged != damaged) mark_frame_damaged(reader);
    if (got < reader.format.frame_bytes) break;
  }
  finish_stream_decoder(dec, out);
  stop_stream_decoder(dec);
  if (check_coded_frames(reader, checksums)) return true;
  why = "read error";
  return false;
}

const char* checksums_name(ChecksumState state) {
  switch (state) {
    case ChecksumState::CHECKED:
      return "present";
    case ChecksumState::DAMAGED:
      return "damaged";
    default:
      return "none";
  }
}

bool describe_coded_file(FILE* file, CodedFileFacts& facts, std::string& why) {
  CodedReader& reader = facts.reader;
  if (!open_coded_file(reader, file, why)) return false;
  // Has to come before the first read_coded_frame, which moves the position on.
  facts.data_offset = uint64_t(ftello(file));
  uint8_t frame[MAX_FRAME_BYTES];
  for (;;) {
    const int32_t got = read_coded_frame(reader, frame);
    if (got < 0) {
      why = "read error";
      return false;
    }
    if (got == 0 || got < reader.format.frame_bytes) break;
    // Counts up from what `facts` already holds, so a fresh one is expected.
    ++facts.whole_frames;
  }
  facts.truncated_last = reader.frames_read > facts.whole_frames;
  ChecksumReport checksums;
  if (!check_coded_frames(reader, checksums)) {
    why = "read error";
    return false;
  }
  facts.checksums = checksums.state;
  return true;
}

}  // namespace quartet
