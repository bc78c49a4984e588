// The coded-file reader (quartet-file) on hostile chunk layouts, from a file
// and from a stream that cannot seek. Byte 0: bit 0 a stream, bit 1 the rest
// is a chunk layout to assemble (below), else the file's bytes as they are;
// bit 2 an RF64 file. What was read is written again and read back the same.
//
// A layout is a list of chunks: a four-byte id, a size kind (the body's true
// length, the streaming size, a literal size from the next four bytes, or
// one more than the body), a 16-bit body length and the body.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coded_file.h"
#include "little_endian.h"
#include "tag_chunk.h"

namespace {

struct Bytes {
  const uint8_t* data;
  size_t size, at = 0;
  bool take(void* into, size_t n) {
    if (size - at < n) return false;
    std::memcpy(into, data + at, n);
    at += n;
    return true;
  }
};

std::vector<uint8_t> assemble(Bytes in, bool rf64) {
  std::vector<uint8_t> file(12);
  std::memcpy(file.data(), rf64 ? "RF64" : "RIFF", 4);
  std::memcpy(file.data() + 8, "WAVE", 4);
  uint8_t id[4], kind, length[2];
  while (in.take(id, 4) && in.take(&kind, 1) && in.take(length, 2)) {
    const size_t body = std::min<size_t>(quartet::get_u16(length), in.size - in.at);
    uint32_t size = uint32_t(body);
    if (kind % 4 == 1) size = quartet::RIFF_SIZE_STREAMING;
    uint8_t literal[4];
    if (kind % 4 == 2 && in.take(literal, 4)) size = quartet::get_u32(literal);
    if (kind % 4 == 3) size = uint32_t(body) + 1;
    const size_t at = file.size();
    file.resize(at + 8);
    std::memcpy(file.data() + at, id, 4);
    quartet::put_u32(file.data() + at + 4, size);
    file.insert(file.end(), in.data + in.at, in.data + in.at + std::min(body, in.size - in.at));
    in.at += std::min(body, in.size - in.at);
  }
  quartet::put_u32(file.data() + 4, uint32_t(file.size() - 8));
  return file;
}

// A read-only stream without seeking over the bytes.
FILE* open_stream(Bytes& bytes) {
  cookie_io_functions_t io{};
  io.read = [](void* cookie, char* into, size_t n) -> ssize_t {
    auto* b = static_cast<Bytes*>(cookie);
    n = std::min(n, b->size - b->at);
    if (n == 0) return 0;
    std::memcpy(into, b->data + b->at, n);
    b->at += n;
    return ssize_t(n);
  };
  return fopencookie(&bytes, "rb", io);
}

uint64_t read_frames(quartet::CodedReader& reader) {
  std::vector<uint8_t> frame(size_t(reader.format.frame_bytes));
  uint64_t total = 0;
  for (int32_t got; (got = quartet::read_coded_frame(reader, frame.data())) > 0;) {
    if (got > reader.format.frame_bytes) std::abort();
    total += uint64_t(got);
  }
  if (reader.data_size_known && total > reader.data_bytes) std::abort();
  return total;
}

// The format and tags written by the writer come back as they went in.
void check_written_again(const quartet::CodedReader& read) {
  char* text = nullptr;
  size_t text_size = 0;
  FILE* out = open_memstream(&text, &text_size);
  if (out == nullptr) return;
  size_t dropped = 0;
  quartet::CodedWriter writer;
  std::vector<uint8_t> frame(size_t(read.format.frame_bytes), 0x5A);
  const bool written = quartet::begin_coded_file(writer, out, read.format,
                                                 quartet::encode_tag_chunk(read.tags, dropped)) &&
                       quartet::write_coded_frame(writer, frame.data()) && std::fflush(out) == 0;
  std::fclose(out);
  if (written) {
    FILE* in = fmemopen(text, text_size, "rb");
    quartet::CodedReader again;
    std::string why;
    if (in == nullptr || !quartet::open_coded_file(again, in, why)) std::abort();
    const quartet::CodedFormat &a = read.format, &b = again.format;
    if (a.channels != b.channels || a.stereo_mode != b.stereo_mode ||
        a.frame_bytes != b.frame_bytes || a.encoder_delay != b.encoder_delay ||
        again.tags.size() != read.tags.size() - dropped) {
      std::abort();
    }
    std::fclose(in);
  }
  std::free(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t how = data[0];
  const std::vector<uint8_t> bytes = how & 2 ? assemble(Bytes{data + 1, size - 1}, how & 4)
                                             : std::vector<uint8_t>(data + 1, data + size);
  Bytes source{bytes.data(), bytes.size()};
  std::vector<uint8_t> copy = bytes;  // fmemopen wants a writable buffer
  FILE* file = how & 1 ? open_stream(source) : fmemopen(copy.data(), copy.size(), "rb");
  if (file == nullptr) return 0;
  quartet::CodedReader reader;
  std::string why;
  if (quartet::open_coded_file(reader, file, why)) {
    quartet::declared_frame_count(reader);
    read_frames(reader);
    // Whatever follows the frames, the checksums are compared or found missing.
    quartet::ChecksumReport checksums;
    if (quartet::check_coded_frames(reader, checksums) &&
        checksums.state != quartet::ChecksumState::CHECKED && !checksums.mismatched_groups.empty())
      std::abort();
    check_written_again(reader);
  } else if (why.empty()) {
    std::abort();
  }
  std::fclose(file);
  return 0;
}
