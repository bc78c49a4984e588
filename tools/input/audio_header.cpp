#include "audio_header.h"

#include <cstring>

namespace quartet {

namespace {

// Bytes at an offset, all of them equal.
struct Mark {
  size_t at;
  const char* bytes;
  size_t size;
};

// A header: every one of its marks present (an empty second mark needs nothing).
struct Header {
  Mark first;
  Mark second;
  bool streams;  // libsndfile reads it through a pipe without ever seeking
};

constexpr Mark at0(const char* bytes, size_t size) { return Mark{0, bytes, size}; }
constexpr Mark at8(const char* bytes) { return Mark{8, bytes, 4}; }
constexpr Mark NONE{0, "", 0};

// Exactly the tests libsndfile applies, so that a header passed here is never
// taken for something else by it.
const Header HEADERS[] = {
    {at0("RIFF", 4), at8("WAVE"), true},
    {at0("RIFX", 4), at8("WAVE"), true},
    {at0("RF64", 4), at8("WAVE"), true},
    {at0("riff", 4), NONE, true},
    {at0("FORM", 4), at8("AIFF"), true},
    {at0("FORM", 4), at8("AIFC"), true},
    {at0("OggS", 4), NONE, true},
    {at0(".snd", 4), NONE, true},
    {at0("dns.", 4), NONE, true},
    {at0("caff", 4), NONE, false},
    {at0("FORM", 4), at8("8SVX"), false},
    {at0("FORM", 4), at8("16SV"), false},
    {at0("fLaC", 4), NONE, false},
    {at0("Creative", 8), NONE, false},
    {at0("fap ", 4), NONE, false},
    {at0(" paf", 4), NONE, false},
    {at0("NIST", 4), NONE, false},
    {at0("MATLAB 5", 8), NONE, false},
    {at0("PVF1", 4), NONE, false},
    {at0("Extended Ins", 12), NONE, false},
    {at0("ALawSoundFil", 12), NONE, false},
    {at0("2BIT", 4), NONE, false},
    {at0("\0\0\x03\xe8\0\0\0\x01\0\0\0\x01", 12), NONE, false},
    {at0("\0\0\0\0\x01\0\0\0\x01\0\0\0", 12), NONE, false},
};

bool has(const uint8_t* head, size_t size, const Mark& mark) {
  return mark.at + mark.size <= size && std::memcmp(head + mark.at, mark.bytes, mark.size) == 0;
}

// The containers told by a few bits of their first four bytes.
bool masked_header(const uint8_t* b) {
  const bool ircam = (b[0] == 0x64 && b[1] == 0xA3 && (b[2] & 0xF8) == 0 && b[3] == 0) ||
                     (b[0] == 0 && (b[1] & 0xF8) == 0 && b[2] == 0xA3 && b[3] == 0x64);
  const bool midi_sample_dump = b[0] == 0xF0 && b[1] == 0x7E && (b[2] & 0x80) == 0 && b[3] == 0x01;
  const bool mpc2000 = b[0] == 0x01 && b[1] == 0x04;
  return ircam || midi_sample_dump || mpc2000;
}

const Header* known_header(const uint8_t* head, size_t size) {
  for (const Header& header : HEADERS)
    if (has(head, size, header.first) && has(head, size, header.second)) return &header;
  return nullptr;
}

}  // namespace

bool is_audio_container(const uint8_t* head, size_t size) {
  // libsndfile reads twelve bytes before it looks at any; fewer is no audio.
  if (size < AUDIO_HEADER_BYTES) return false;
  return known_header(head, size) || masked_header(head);
}

bool streams_through_pipe(const uint8_t* head, size_t size) {
  if (size < AUDIO_HEADER_BYTES) return false;
  const Header* header = known_header(head, size);
  return header && header->streams;
}

}  // namespace quartet
