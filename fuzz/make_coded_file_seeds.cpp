// Writes quartet files of encoder output as seeds for the coded-file fuzzer:
//   make_coded_file_seeds DIR  ->  DIR/fuzz_coded_file/*
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "coded_file.h"
#include "quartet.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "fuzz_coded_file";
  std::filesystem::create_directories(dir);
  struct Seed {
    int32_t channels, mode, frame_bytes, frames;
  };
  const Seed seeds[] = {{2, MODE_SEPARATE, 96, 3}, {2, MODE_JOINT, 192, 4}, {1, MODE_JOINT, 136, 2}};
  for (const Seed& s : seeds) {
    void* enc = nullptr;
    OpenEncoder(&enc);
    if (mqInitEncoder(enc, s.channels * 1024, s.channels, s.mode, s.frame_bytes * 8, 44100) != 0) return 1;
    const std::string name = std::to_string(s.channels) + "_" + std::to_string(s.mode) + "_" +
                             std::to_string(s.frame_bytes) + ".qrt";
    FILE* file = std::fopen((dir / name).c_str(), "wb");
    if (file == nullptr) return 1;
    quartet::CodedWriter writer;
    quartet::CodedFormat format;
    format.channels = s.channels;
    format.stereo_mode = s.mode;
    format.frame_bytes = s.frame_bytes;
    format.encoder_delay = 2189;
    format.source_frames = static_cast<uint64_t>(s.frames) * 1024;
    if (!quartet::begin_coded_file(writer, file, format)) return 1;
    std::vector<int16_t> pcm(static_cast<size_t>(s.channels) * 1024);
    std::vector<uint8_t> frame(static_cast<size_t>(s.frame_bytes));
    for (int f = 0; f < s.frames; ++f) {
      for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<int16_t>(8000 * std::sin(0.05 * static_cast<double>(f * 1024 + i)));
      }
      mqEncode(enc, pcm.data(), frame.data());
      if (!quartet::write_coded_frame(writer, frame.data())) return 1;
    }
    if (!quartet::finish_coded_file(writer, format.source_frames)) return 1;
    std::fclose(file);
    mqFreeEncoder(enc);
    CloseEncoder(enc);
  }
  return 0;
}
