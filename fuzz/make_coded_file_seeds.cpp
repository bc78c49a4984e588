// Writes quartet files of encoder output as seeds for the coded-file target,
// as they are and as chunk layouts (coded_file_fuzzer.cpp), from a file and
// from a stream:   make_coded_file_seeds DIR  ->  DIR/fuzz_coded_file/*
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "coded_file.h"
#include "little_endian.h"
#include "quartet.h"
#include "tag_chunk.h"

namespace {

// Encodes a short sine for each entry of a table and wraps the frames with the quartet file
// writer, all in memory. The finished bytes are then saved three times: as a file, as a stream,
// and cut into chunks that the target's layout mode can reassemble. Each saved seed begins with
// the selector byte the target reads first, so the values used here must follow that target's bit
// meanings.
struct Seed {
  int32_t channels, mode, frame_bytes, frames;
  bool tagged;
};

bool write_coded(const Seed& s, std::vector<uint8_t>& bytes) {
  char* text = nullptr;
  size_t size = 0;
  FILE* file = open_memstream(&text, &size);
  void* enc = nullptr;
  OpenEncoder(&enc);
  if (file == nullptr ||
      mqInitEncoder(enc, s.channels * 1024, s.channels, s.mode, s.frame_bytes * 8, 44100) != 0)
    return false;
  quartet::CodedWriter writer;
  quartet::CodedFormat format;
  format.channels = s.channels;
  format.stereo_mode = s.mode;
  format.frame_bytes = s.frame_bytes;
  format.encoder_delay = 2189;
  // Counted per channel, not per interleaved sample: three frames make 3072 for mono and stereo
  // alike.
  format.source_frames = static_cast<uint64_t>(s.frames) * 1024;
  size_t dropped = 0;
  const quartet::TagList tags = {{"title", "Seed"}, {"artist", "Fuzz"}};
  if (!quartet::begin_coded_file(writer, file, format,
                                 s.tagged ? quartet::encode_tag_chunk(tags, dropped) : ""))
    return false;
  std::vector<int16_t> pcm(static_cast<size_t>(s.channels) * 1024);
  std::vector<uint8_t> frame(static_cast<size_t>(s.frame_bytes));
  for (int f = 0; f < s.frames; ++f) {
    for (size_t i = 0; i < pcm.size(); ++i) {
      pcm[i] = static_cast<int16_t>(8000 * std::sin(0.05 * static_cast<double>(f * 1024 + i)));
    }
    mqEncode(enc, pcm.data(), frame.data());
    if (!quartet::write_coded_frame(writer, frame.data())) return false;
  }
  if (!quartet::finish_coded_file(writer, format.source_frames)) return false;
  // The buffer and size from open_memstream are only settled by a flush or close, so the stream is
  // closed before they are read. The buffer then belongs to the caller and is freed once copied.
  std::fclose(file);
  bytes.assign(text, text + size);
  std::free(text);
  mqFreeEncoder(enc);
  CloseEncoder(enc);
  return true;
}

// The file's chunks as a layout of true sizes.
std::vector<uint8_t> as_layout(const std::vector<uint8_t>& file) {
  // Selector 2 sets only the layout bit: a seekable RIFF file, neither streamed nor RF64.
  std::vector<uint8_t> layout = {2};
  // Starts after the 12 bytes of RIFF id, size and WAVE, which the target's assembler writes
  // itself.
  for (size_t at = 12; at + 8 <= file.size();) {
    const size_t body =
        std::min<size_t>(quartet::get_u32(file.data() + at + 4), file.size() - at - 8);
    layout.insert(layout.end(), file.begin() + at, file.begin() + at + 4);
    // Kind 0 asks for the true length, followed by that length in 16 bits, low byte first: 768
    // becomes 0x00, 0x03. A body must therefore stay below 65536 bytes.
    layout.insert(layout.end(), {0, uint8_t(body & 0xFF), uint8_t(body >> 8)});
    layout.insert(layout.end(), file.begin() + at + 8, file.begin() + at + 8 + body);
    // RIFF chunks start on even offsets, so an odd body is followed by a pad byte: a body of 5
    // advances by 14.
    at += 8 + body + (body & 1);
  }
  return layout;
}

void write_file(const std::filesystem::path& path, uint8_t how, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.put(char(how));
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "fuzz_coded_file";
  std::filesystem::create_directories(dir);
  const Seed seeds[] = {{2, MODE_SEPARATE, 96, 3, false},
                        {2, MODE_JOINT, 192, 4, true},
                        {1, MODE_JOINT, 136, 2, true}};
  for (const Seed& s : seeds) {
    std::vector<uint8_t> bytes;
    if (!write_coded(s, bytes)) return 1;
    const std::string name = std::to_string(s.channels) + "_" + std::to_string(s.mode) + "_" +
                             std::to_string(s.frame_bytes);
    write_file(dir / (name + ".qrt"), 0, bytes);
    write_file(dir / (name + "_stream.qrt"), 1, bytes);
    const std::vector<uint8_t> layout = as_layout(bytes);
    // write_file puts the selector in front itself, so it is split off here to avoid writing it
    // twice.
    write_file(dir / (name + "_layout"), layout[0], {layout.begin() + 1, layout.end()});
  }
  return 0;
}
