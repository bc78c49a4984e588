// Writes small audio files through libsndfile as seeds for the tool's audio
// input and resampler targets:
//   make_audio_seeds DIR  ->  DIR/fuzz_audio_input/*, DIR/fuzz_resample/*
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Builds two sets of seeds in one run. For audio input, each entry of a table is encoded by
// libsndfile into a scratch file, read back and written out behind a byte that selects how the
// target receives it. The resampler seeds never touch libsndfile: their parameter bytes and
// samples are put together in memory. The scratch file is reused for each entry and removed after
// the last.
constexpr int FRAMES = 300;

struct Seed {
  const char* name;
  int format, rate, channels;
  bool tagged;
};

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The head goes in front of the bytes, so one encoded file can serve several seeds that differ
// only in their selector byte.
void write_seed(const std::filesystem::path& path, const std::vector<uint8_t>& head,
                const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool write_audio(const Seed& s, const std::filesystem::path& path) {
  SF_INFO info{};
  info.samplerate = s.rate;
  info.channels = s.channels;
  info.format = s.format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  if (s.tagged) {
    sf_set_string(file, SF_STR_TITLE, "Seed");
    sf_set_string(file, SF_STR_ARTIST, "Fuzz");
  }
  std::vector<float> pcm(size_t(FRAMES) * s.channels);
  // The index counts interleaved samples, so neighbouring channels hold successive points of one
  // sine. A peak of 0.5 stays inside libsndfile's -1 to 1 range for float samples and does not
  // clip in the integer formats.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = 0.5f * std::sin(0.07f * float(i));
  const bool ok = sf_writef_float(file, pcm.data(), FRAMES) == FRAMES;
  // The close comes first in the condition so that the file is closed even after a short write.
  return sf_close(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path root = argv[1];
  const std::filesystem::path audio = root / "fuzz_audio_input", resample = root / "fuzz_resample";
  std::filesystem::create_directories(audio);
  std::filesystem::create_directories(resample);
  const Seed seeds[] = {
      {"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, true},
      {"wav24_48k", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 1, false},
      {"wavfloat_6ch", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 6, false},
      {"wav8_low", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1000, 1, false},
      {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, true},
      {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 32000, 2, true},
      {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100, 1, false},
      {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 96000, 2, false},
  };
  const std::filesystem::path scratch = root / "scratch.audio";
  for (const Seed& s : seeds) {
    if (!write_audio(s, scratch)) return 1;
    std::vector<uint8_t> bytes = read_bytes(scratch);
    // Selector 0 means a seekable file, no downmix and resampling allowed; selector 1 below
    // changes only the arrival, to a pipe.
    write_seed(audio / s.name, {0}, bytes);
    write_seed(audio / (std::string(s.name) + "_pipe"), {1}, bytes);
    if (std::strncmp(s.name, "wav16", 5) == 0) {
      // A streaming writer's placeholder sizes, through a pipe and from a file.
      std::memset(bytes.data() + 4, 0xFF, 4);
      std::memset(bytes.data() + 40, 0xFF, 4);
      write_seed(audio / "wav16_placeholder", {0}, bytes);
      write_seed(audio / "wav16_placeholder_pipe", {1}, bytes);
    }
  }
  std::filesystem::remove(scratch);
  // Resampler: rate above 1000 Hz (3 bytes), channels - 1 and float, block size, how; samples.
  struct Resample {
    int32_t rate;
    // The channels byte holds the count minus one, with the top bit marking float: 0x80 | 5 is six
    // float channels.
    uint8_t channels, block, how;
  };
  const Resample rates[] = {{48000, 1, 63, 0},
                            {8000, 0, 0, 1},
                            {96000, 0x80 | 5, 255, 0},
                            {44100, 1, 16, 2},
                            {1000, 0, 7, 0}};
  for (const Resample& r : rates) {
    // Stored as an offset from 1000 in three bytes, lowest first: 48000 gives 47000, or 0x98,
    // 0xB7, 0x00, and 96000 needs the third byte.
    const uint32_t above = uint32_t(r.rate - 1000);
    std::vector<uint8_t> seed = {
        uint8_t(above), uint8_t(above >> 8), uint8_t(above >> 16), r.channels, r.block, r.how};
    // The mask keeps the low byte of negative values: at i = 11 the sine gives -15, stored as 241.
    for (int i = 0; i < 512; ++i) seed.push_back(uint8_t(int(100 * std::sin(0.3 * i)) & 0xFF));
    // The head is empty because the seed already starts with its own parameters. The rate alone
    // names the file, so two entries with one rate would overwrite each other.
    write_seed(resample / ("rate_" + std::to_string(r.rate)), {}, seed);
  }
  return 0;
}
