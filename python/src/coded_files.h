// Whole coded files on a stdio stream: written from samples, decoded, described.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "coded_file.h"
#include "stream_decoder.h"
#include "stream_encoder.h"

namespace quartet {

struct FileEncoder {
  StreamEncoder enc;
  CodedWriter writer;
  int write_errno = 0;  // the cause of the first failed write
};

// Writes the header at the stream's position; `length` is the source length
// when known in advance (LENGTH_UNKNOWN otherwise), `tag_chunk` the body of
// the tags chunk (empty for none).
bool start_file_encoder(FileEncoder &out, FILE *file, int32_t channels, const EncodeOptions &options,
                        uint64_t length, const std::string &tag_chunk, std::string &why);

bool write_failed(FileEncoder &out, std::string &why);

template <typename Sample>
bool write_samples(FileEncoder &out, const Sample *pcm, uint64_t count, std::string &why) {
  auto emit = [&out](const uint8_t *frame) { return write_coded_frame(out.writer, frame); };
  return encode_samples(out.enc, pcm, count, emit) || write_failed(out, why);
}

// Codes the end of the stream, releases the encoder and completes the header.
bool finish_file_encoder(FileEncoder &out, std::string &why);

// Decodes a whole file; `reader` tells the header, `dec` the damage found.
bool decode_coded_file(FILE *file, CodedReader &reader, StreamDecoder &dec, std::vector<int16_t> &out,
                       std::string &why);

struct CodedFileFacts {
  CodedReader reader;
  uint64_t data_offset = 0;  // where the first frame starts
  uint64_t whole_frames = 0;
  bool truncated_last = false;
};

// Reads the header and counts the frames without decoding them.
bool describe_coded_file(FILE *file, CodedFileFacts &facts, std::string &why);

}  // namespace quartet
