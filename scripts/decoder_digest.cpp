// Prints one digest of the decoded PCM per stream, so that two builds of the
// decoder can be compared bit for bit (scripts/check_decoder_identical.sh):
// the test vectors, then frames of random bits at every frame size and stereo
// mode, each followed by repeated and missing frames.
// Usage: decoder_digest VECTOR_DIR
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/unit/codec_rates.h"
#include "quartet.h"

namespace {

// FNV-1a: XOR the byte, then multiply, wrapping at 64 bits. Passing the last result back in as h
// chains calls, so the digest depends on the order of the data.
uint64_t fnv(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// XORs each group of four bytes with the word, lowest byte first, so applying it twice restores
// the frame. A remainder under four bytes stays as it is: of 10 bytes, the last two are untouched.
void scramble(std::vector<uint8_t>& frame) {
  for (size_t i = 0; i + 4 <= frame.size(); i += 4) {
    for (int b = 0; b < 4; ++b)
      frame[i + b] ^= static_cast<uint8_t>(QUARTET_SCRAMBLE_WORD >> (8 * b));
  }
}

struct Stream {
  std::string name;
  int32_t frame_bytes = 0;
  int32_t stereo_mode = 0;
  std::vector<std::vector<uint8_t>> frames;  // unscrambled
};

// Decodes every frame, then one repeat and three missing frames.
uint64_t decode_all(const Stream& s, bool* ok) {
  uint64_t h = 1469598103934665603ull;
  void* dec = nullptr;
  *ok = false;
  // A refused stream returns the bare start value; `ok` tells it from a real digest.
  if (OpenDecoder(&dec) != 0) return h;
  if (mqInitDecoder(dec, 2048, 2, s.stereo_mode, s.frame_bytes * 8, 44100) != 0) {
    CloseDecoder(dec);
    return h;
  }
  std::vector<int16_t> pcm(2048);
  auto call = [&](const std::vector<uint8_t>* frame, int32_t mode) {
    // The decoder expects scrambled input while the stream keeps its frames plain, so a copy is
    // scrambled for each call.
    std::vector<uint8_t> scrambled;
    if (frame != nullptr) {
      scrambled = *frame;
      scramble(scrambled);
    }
    const int32_t rc =
        mqDecode(dec, frame != nullptr ? scrambled.data() : nullptr, mode, pcm.data());
    // The result code is part of the digest, so a changed refusal shows even where the samples
    // agree. The whole buffer is hashed after a failed call too, with whatever it then holds.
    h = fnv(h, &rc, sizeof rc);
    h = fnv(h, pcm.data(), pcm.size() * sizeof(int16_t));
  };
  for (const std::vector<uint8_t>& frame : s.frames) call(&frame, 0);
  // These calls build on the state left by the last real frame, so they must follow it on the same
  // decoder. Three losses in a row also cover how concealment develops over a gap.
  call(nullptr, 1);
  for (int i = 0; i < 3; ++i) call(nullptr, -1);
  mqFreeDecoder(dec);
  CloseDecoder(dec);
  *ok = true;
  return h;
}

// A file that cannot be opened reads as empty.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The value after "key": in text from at on.
std::string value_after(const std::string& text, const std::string& key, size_t& at) {
  // `at` is a cursor that moves forward, so keys must be asked for in the order they stand in the
  // text. From `"frame_bytes": 384,` it returns 384 and stops at the comma; a key not found leaves
  // npos.
  at = text.find("\"" + key + "\"", at);
  if (at == std::string::npos) return "";
  size_t begin = text.find(':', at) + 1;
  while (text[begin] == ' ' || text[begin] == '"') ++begin;
  size_t end = begin;
  while (end < text.size() && text[end] != '"' && text[end] != ',' && text[end] != '\n') ++end;
  at = end;
  return text.substr(begin, end - begin);
}

std::vector<Stream> vector_streams(const std::string& dir) {
  const std::string index = read_file(dir + "/index.json");
  std::vector<Stream> streams;
  size_t at = 0;
  while (true) {
    Stream s;
    s.name = value_after(index, "name", at);
    // No further name ends the list. An entry that lacks its numbers makes std::stoi throw on the
    // empty text.
    if (at == std::string::npos) break;
    s.frame_bytes = std::stoi(value_after(index, "frame_bytes", at));
    s.stereo_mode = std::stoi(value_after(index, "stereo_mode", at));
    const std::string data = read_file(dir + "/" + s.name + ".frames");
    // Whole frames only: 1000 bytes at 384 per frame give two, and 232 are ignored.
    for (size_t f = 0; f + s.frame_bytes <= data.size(); f += s.frame_bytes) {
      s.frames.emplace_back(data.begin() + f, data.begin() + f + s.frame_bytes);
    }
    streams.push_back(s);
  }
  return streams;
}

Stream random_stream(int32_t bytes, int32_t mode, uint32_t seed) {
  Stream s;
  s.name = "random";
  s.frame_bytes = bytes;
  s.stereo_mode = mode;
  for (int32_t f = 0; f < 24; ++f) {
    std::vector<uint8_t> frame(static_cast<size_t>(bytes));
    for (uint8_t& b : frame) {
      // A linear congruential generator with a fixed seed, so each run gets the same bytes. The
      // top byte is used because the low bits of such a generator repeat after short periods.
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(seed >> 24);
    }
    s.frames.push_back(frame);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s VECTOR_DIR\n", argv[0]);
    return 2;
  }
  const std::vector<Stream> vectors = vector_streams(argv[1]);
  // Without this a wrong directory would still print the random streams and look like a full
  // comparison.
  if (vectors.empty()) {
    std::fprintf(stderr, "no streams in %s\n", argv[1]);
    return 2;
  }
  std::vector<Stream> streams = vectors;
  for (int32_t bytes : quartet::test::FRAME_SIZES) {
    for (int32_t mode : {MODE_SEPARATE, MODE_JOINT}) {
      // The seed gives each size and mode its own bits: 384 bytes start from 11904 plus the mode.
      streams.push_back(random_stream(bytes, mode, static_cast<uint32_t>(bytes * 31 + mode)));
    }
  }
  for (const Stream& s : streams) {
    // A rejected stream still prints its line and does not change the exit status; judging the
    // difference is left to whoever compares the output.
    bool ok = false;
    const uint64_t h = decode_all(s, &ok);
    std::printf("%s %d mode %d: %s %016llx\n", s.name.c_str(), s.frame_bytes, s.stereo_mode,
                ok ? "ok" : "rejected", static_cast<unsigned long long>(h));
  }
  return 0;
}
