// Whole coded files on a stdio stream: written from samples, decoded, described.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "coded_file.h"
#include "stream_decoder.h"
#include "stream_encoder.h"
#include "stream_resampler.h"

namespace quartet {

struct FileEncoder {
  StreamEncoder enc;
  CodedWriter writer;
  StreamResampler resampler;  // for a source at another rate than 44100 Hz
  int write_errno = 0;        // the cause of the first failed write
};

// What a source at 44100 Hz (or a stream at `sample_rate`, resampled) and the
// file need: `length` is the source length when known in advance
// (LENGTH_UNKNOWN otherwise), `tag_chunk` the body of the tags chunk.
struct FileSource {
  int32_t channels = 0;
  int32_t sample_rate = 0;
  uint64_t length = LENGTH_UNKNOWN;
  std::string tag_chunk;
};

// Writes the header at the stream's position.
bool start_file_encoder(FileEncoder& out, FILE* file, const FileSource& source,
                        const EncodeOptions& options, std::string& why);
// Releases the encoder and the resampler, whatever state they are in.
void release_file_encoder(FileEncoder& out);

bool write_failed(FileEncoder& out, std::string& why);

template <typename Sample>
bool write_samples(FileEncoder& out, const Sample* pcm, uint64_t count, std::string& why) {
  auto emit = [&out](const uint8_t* frame) { return write_coded_frame(out.writer, frame); };
  if (!out.resampler.soxr)
    return encode_samples(out.enc, pcm, count, emit) || write_failed(out, why);
  auto sink = [&](const float* resampled, uint64_t frames) {
    return encode_samples(out.enc, resampled, frames, emit);
  };
  if (resample(out.resampler, pcm, count, sink)) return true;
  if (!out.resampler.failed) return write_failed(out, why);
  why = "cannot resample";
  return false;
}

// Codes the end of the stream, releases the encoder and completes the header.
bool finish_file_encoder(FileEncoder& out, std::string& why);

// Decodes a whole file of `file_bytes` bytes (`reference`: as the library's
// exports do); `reader` tells the header, `dec` the damage found, `checksums`
// what the file's checksums say of the frames.
bool decode_coded_file(FILE* file, uint64_t file_bytes, bool reference, CodedReader& reader,
                       StreamDecoder& dec, ChecksumReport& checksums, std::vector<int16_t>& out,
                       std::string& why);

// "presence" as Info gives it: "present", "none" or "damaged".
const char* checksums_name(ChecksumState state);

struct CodedFileFacts {
  CodedReader reader;
  ChecksumState checksums = ChecksumState::ABSENT;
  uint64_t data_offset = 0;  // where the first frame starts
  uint64_t whole_frames = 0;
  bool truncated_last = false;
};

// Reads the header and counts the frames without decoding them.
bool describe_coded_file(FILE* file, CodedFileFacts& facts, std::string& why);

}  // namespace quartet
