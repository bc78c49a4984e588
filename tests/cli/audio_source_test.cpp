// A WAV whose size field is a streaming writer's placeholder is read to its
// real end, through a pipe and from a file; what headers declare is read as
// they declare it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "cli_fixture.h"
#include "coded_file.h"
#include "input/audio_input.h"
#include "input/container_scan.h"
#include "input/trailing_chunks.h"
#include "little_endian.h"

namespace quartet::test {
namespace {

// Checks where audio input ends when a WAV header gives a placeholder size, and what length the
// scanners take from a header. For the first, a header, silence, a countable tail and optional
// trailing chunks form one stream. It goes through a pipe or a file to a shared reader, which
// opens it, drains it block by block and compares the frame count and the tail's samples.
// Table-driven tests then call the trailing-chunk search and the container scanners directly on
// short byte strings with known offsets. One more test compares the resampler's buffer size across
// sample rates.
constexpr uint32_t SOX_PLACEHOLDER = 0x7FFFF000u;
constexpr int64_t TAIL_FRAMES = 5000;  // beyond the placeholder, each frame (i, -i)

// Builds the 44-byte header of 16-bit stereo PCM at 44100 Hz, 4 bytes to a frame. The RIFF size
// follows the data size only for SOX_PLACEHOLDER, giving 0x7FFFF024; for other values it is
// 0xFFFFFFFF.
std::string wav_header(uint32_t data_size) {
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  put_u32(h + 4, data_size == SOX_PLACEHOLDER ? data_size + 36 : 0xFFFFFFFFu);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_u32(h + 16, 16);
  put_u16(h + 20, 1);
  put_u16(h + 22, 2);
  put_u32(h + 24, 44100);
  put_u32(h + 28, 44100 * 4);
  put_u16(h + 32, 4);
  put_u16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, data_size);
  return std::string(reinterpret_cast<char*>(h), sizeof h);
}

// Frame 1 becomes the bytes 01 00 FF FF: 1 on the left, -1 on the right. 5000 frames stay well
// inside the 16-bit range, so no two frames are alike and a shift or a lost frame shows up.
std::string tail_bytes() {
  std::string bytes(size_t(TAIL_FRAMES) * 4, '\0');
  for (int64_t i = 0; i < TAIL_FRAMES; ++i) {
    put_u16(reinterpret_cast<uint8_t*>(&bytes[size_t(i) * 4]), uint32_t(i));
    put_u16(reinterpret_cast<uint8_t*>(&bytes[size_t(i) * 4 + 2]), uint32_t(-i));
  }
  return bytes;
}

// A pipe may accept fewer bytes than offered, so the rest is offered again until none is left.
// With n at 0 it succeeds without a write, which is what an empty trailer needs.
bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, p, n);
    if (done <= 0) return false;
    p += done;
    n -= size_t(done);
  }
  return true;
}

// Reads everything; checks the frames beyond `zero_frames` of silence.
void expect_read_to_the_end(const std::string& path, uint64_t zero_frames) {
  AudioInput in;
  std::string why;
  ASSERT_EQ(open_audio_input(in, path, InputOptions{false, false, {}}, why), 0) << why;
  EXPECT_EQ(in.expected_frames, LENGTH_UNKNOWN);
  // Room for 65536 stereo frames; read_audio is asked for frames, while the vector counts samples.
  std::vector<int16_t> block(2 * 65536);
  uint64_t total = 0;
  std::vector<int16_t> tail;
  int64_t got;
  while ((got = read_audio(in, block.data(), 65536)) > 0) {
    // Frames are numbered from the start of the stream, not of the block, so the silence may end
    // anywhere in a block. With 3000 silent frames and a first block of 8000, the frames kept
    // start at i = 3000. Keeping the tail alone avoids holding some 2 GB of silence in the largest
    // case.
    for (int64_t i = 0; i < got; ++i)
      if (total + uint64_t(i) >= zero_frames)
        tail.insert(tail.end(), {block[size_t(2 * i)], block[size_t(2 * i + 1)]});
    total += uint64_t(got);
  }
  // The loop also stops on a negative result; only 0 is a proper end.
  EXPECT_EQ(got, 0);
  EXPECT_FALSE(in.source.ended_early);
  close_audio_input(in);
  // Trailing chunks taken for samples would show here: the 26 bytes of TAGS alone would add 6
  // whole frames.
  EXPECT_EQ(total, zero_frames + TAIL_FRAMES);
  // Must be an ASSERT, as the loop below indexes up to frame 4985.
  ASSERT_EQ(tail.size(), size_t(2 * TAIL_FRAMES));
  for (int64_t i = 0; i < TAIL_FRAMES; i += 997) {
    EXPECT_EQ(tail[size_t(2 * i)], int16_t(i)) << i;
    EXPECT_EQ(tail[size_t(2 * i + 1)], int16_t(-i)) << i;
  }
}

struct PlaceholderCase {
  const char* name;
  uint32_t data_size;
  uint64_t zero_frames;  // silence in front of the tail
  std::string trailer;   // chunks the writer appends after the samples
};

// GoogleTest picks this up by overload and prints the case's name; it would otherwise dump the
// struct's raw bytes.
void PrintTo(const PlaceholderCase& c, std::ostream* out) { *out << c.name; }

// The size field holds the body's length without the pad byte: "Title" is stored as size 5 but the
// chunk takes 8 + 5 + 1 = 14 bytes. The pad is appended as a char because the string literal "\0"
// would append nothing.
std::string chunk(const char* id, const std::string& body) {
  uint8_t size[4];
  put_u32(size, uint32_t(body.size()));
  std::string out = std::string(id, 4) + std::string(reinterpret_cast<char*>(size), 4) + body;
  return body.size() % 2 ? out + '\0' : out;
}

// A title tag, as a streaming writer appends it at the end: odd-sized, padded.
const std::string TAGS = chunk("LIST", "INFO" + chunk("INAM", "Title"));

class Placeholder : public ToolTest, public ::testing::WithParamInterface<PlaceholderCase> {};

TEST_P(Placeholder, ThroughAPipeIsReadToItsRealEnd) {
  const PlaceholderCase c = GetParam();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Writing needs its own thread: a pipe holds far less than the largest case, so a writer on the
  // reading thread would block with nobody to drain it. The lambda refers to c and fds, which
  // outlive it because of the join below.
  std::thread writer([&] {
    const std::string header = wav_header(c.data_size);
    const std::string zeros(1 << 20, '\0'), tail = tail_bytes();
    bool ok = write_all(fds[1], header.data(), header.size());
    // Silence goes out in steps of at most 1 MiB. 12000 bytes take one step; 0x7FFFF000 bytes take
    // 2048, the last of them 1044480 bytes long.
    for (uint64_t left = c.zero_frames * 4; ok && left > 0;) {
      const size_t step = size_t(std::min<uint64_t>(left, zeros.size()));
      ok = write_all(fds[1], zeros.data(), step);
      left -= step;
    }
    if (ok) ok = write_all(fds[1], tail.data(), tail.size());
    if (ok) write_all(fds[1], c.trailer.data(), c.trailer.size());
    // Closed even after a failed write: the reader sees the end of the stream only once the write
    // end is closed.
    close(fds[1]);
  });
  expect_read_to_the_end("/dev/fd/" + std::to_string(fds[0]), c.zero_frames);
  // Comes before the join, so that a writer blocked on a full pipe is released if the reader gave
  // up early; joining first could wait forever.
  close(fds[0]);
  writer.join();
}

TEST_P(Placeholder, InAFileIsReadToItsRealEnd) {
  const PlaceholderCase c = GetParam();
  const std::string header = wav_header(c.data_size), tail = tail_bytes();
  const int fd = open(path("streamed.wav").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // Sparse: the silence takes no room on disk.
  ASSERT_EQ(pwrite(fd, header.data(), header.size(), 0), ssize_t(header.size()));
  // With 3000 silent frames the tail starts at 44 + 12000 = 12044. In the largest case it starts
  // at 2147479596 and ends beyond 2^31, so off_t has to be 64 bits wide.
  const off_t tail_at = off_t(header.size() + c.zero_frames * 4);
  ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), tail_at), ssize_t(tail.size()));
  const off_t trailer_at = tail_at + off_t(tail.size());
  ASSERT_EQ(pwrite(fd, c.trailer.data(), c.trailer.size(), trailer_at), ssize_t(c.trailer.size()));
  close(fd);
  expect_read_to_the_end(path("streamed.wav"), c.zero_frames);
}

// In the first case the silence fills the declared size exactly, 536869888 frames of 4 bytes, so
// the whole tail lies past it. In the others the stream ends long before the declared size. The
// names become parts of test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Placeholder,
    ::testing::Values(PlaceholderCase{"SoxBeyondThePlaceholder", SOX_PLACEHOLDER,
                                      SOX_PLACEHOLDER / 4, ""},
                      PlaceholderCase{"SoxShort", SOX_PLACEHOLDER, 3000, ""},
                      PlaceholderCase{"Full", 0xFFFFFFFFu, 3000, ""},
                      PlaceholderCase{"GstreamerWithTagsAtTheEnd", 0x7FFF0000u, 3000, TAGS},
                      PlaceholderCase{"TwoChunksAtTheEnd", 0xFFFFFFFFu, 3000,
                                      TAGS + chunk("cue ", std::string(4, '\0'))}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the samples end before chunks appended to them; 4-byte frames.
TEST(TrailingChunks, StartWhereChunksFillTheRestAtAWholeFrame) {
  const std::string samples(16, '\x7f');
  struct Case {
    const char* name;
    std::string bytes;
    uint64_t phase;
    // Byte offset where the samples end; equal to the length of bytes when nothing at the end
    // counts as a chunk.
    size_t start;
  };
  // TAGS is 26 bytes long. Cut by 2 bytes it no longer fills the rest exactly, so all 40 bytes
  // count as samples. After 14 bytes of samples it starts off the 4-byte grid and is refused, but
  // a phase of 2 moves the grid and makes 14 a frame start. An empty chunk is just 8 bytes, a name
  // and a zero size, and is still found at 16.
  const Case cases[] = {
      {"none", samples, 0, 16},
      {"tags", samples + TAGS, 0, 16},
      {"two chunks", samples + TAGS + chunk("cue ", "1234"), 0, 16},
      {"cut inside a chunk", samples + TAGS.substr(0, TAGS.size() - 2), 0, 16 + TAGS.size() - 2},
      {"not at a whole frame", samples.substr(0, 14) + TAGS, 0, 14 + TAGS.size()},
      {"a frame that starts later", samples.substr(0, 14) + TAGS, 2, 14},
      {"a name that is not one", samples + "LI\x01T" + std::string(4, '\0'), 0, 24},
      {"an empty chunk after loud samples", samples + "ABCD" + std::string(4, '\0'), 0, 16},
  };
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    EXPECT_EQ(trailing_chunks_start(bytes, c.bytes.size(), c.phase, 4), c.start) << c.name;
  }
}

// The resampler's buffer does not grow with the ratio.
TEST_F(ToolTest, ResamplerBufferIsTheSameAtAnyRate) {
  std::vector<size_t> sizes;
  for (int32_t rate : {1000, 8000, 48000, 192000}) {
    write_audio_file(path("in.wav"), sine(rate / 10, 2, rate, 440.0));
    AudioInput in;
    std::string why;
    ASSERT_EQ(open_audio_input(in, path("in.wav"), InputOptions{}, why), 0) << why;
    sizes.push_back(in.resampled.size());
    close_audio_input(in);
  }
  EXPECT_EQ(sizes, std::vector<size_t>(4, sizes[0]));
  // 16384 stereo frames at most; equal sizes alone would also pass if all four were huge.
  EXPECT_LE(sizes[0], size_t(2 * 16384));
}

// What a scan should report for head. frames is 0 for a placeholder, and both numbers are 0 when
// nothing is found; the AIFF case has a frame count but a data_offset of 0.
struct DeclaredCase {
  const char* name;
  std::string head;
  bool found;
  bool placeholder;
  uint64_t frames;
  uint64_t data_offset;
};

void PrintTo(const DeclaredCase& c, std::ostream* out) { *out << c.name; }

// The explicit length of 4 keeps zero bytes, which would otherwise end the string early.
std::string le32(uint32_t v) {
  uint8_t b[4];
  put_u32(b, v);
  return std::string(reinterpret_cast<char*>(b), 4);
}

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// fmt with a block alignment of 4 (16-bit stereo).
const std::string FMT =
    "fmt " + le32(16) +
    std::string("\x01\x00\x02\x00\x44\xAC\x00\x00\x10\xB1\x02\x00\x04\x00\x10\x00", 16);

class Declared : public ::testing::TestWithParam<DeclaredCase> {};

// The same from a stream's first bytes and from a file holding them.
TEST_P(Declared, LengthIsReadAsDeclared) {
  const DeclaredCase c = GetParam();
  const std::string name = ::testing::TempDir() + "declared-" + c.name;
  FILE* file = std::fopen(name.c_str(), "w+b");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(c.head.data(), 1, c.head.size(), file), c.head.size());
  // scan_file reads through the descriptor, past stdio's buffer, so the bytes must be in the file
  // before it runs.
  std::fflush(file);
  const ContainerScan scans[] = {
      scan_stream_head(reinterpret_cast<const uint8_t*>(c.head.data()), c.head.size()),
      scan_file(fileno(file), c.head.size())};
  std::fclose(file);
  std::remove(name.c_str());
  for (const ContainerScan& scan : scans) {
    const DeclaredLength& d = scan.declared;
    EXPECT_EQ(d.found, c.found);
    EXPECT_EQ(d.placeholder, c.placeholder);
    EXPECT_EQ(d.frames, c.frames);
    EXPECT_EQ(d.data_offset, c.data_offset);
  }
}

// Offsets add up from 12 bytes of RIFF header, 24 of fmt and 8 of data header: 44. The odd chunk
// adds 8 + 3 + 1 pad, giving 56; ds64 adds 36, giving 80. There the high word 2 means 2 * 2^32
// bytes, or 2^31 frames, and overrides the 0xFFFFFFFF in the data chunk. The LIST size 0xFFFFFFF0
// would wrap a 32-bit position from 20 back to 4. Data ahead of fmt has no frame size to divide
// by, so it is not found.
INSTANTIATE_TEST_SUITE_P(
    Headers, Declared,
    ::testing::Values(
        DeclaredCase{"Wav", "RIFF" + le32(0) + "WAVE" + FMT + "data" + le32(4000), true, false,
                     1000, 44},
        DeclaredCase{"OddChunkBeforeData",
                     "RIFF" + le32(0) + "WAVE" + FMT + "LIST" + le32(3) + "abc?" + "data" + le32(8),
                     true, false, 2, 56},
        DeclaredCase{"SoxPlaceholder", "RIFF" + le32(0) + "WAVE" + FMT + "data" + le32(0x7FFFF000),
                     true, true, 0, 44},
        DeclaredCase{"GstreamerPlaceholder",
                     "RIFF" + le32(0x7FFF0024) + "WAVE" + FMT + "data" + le32(0x7FFF0000), true,
                     true, 0, 44},
        DeclaredCase{"FullPlaceholder", "RIFF" + le32(0) + "WAVE" + FMT + "data" + le32(0xFFFFFFFF),
                     true, true, 0, 44},
        DeclaredCase{"Rf64SizesInDs64",
                     "RF64" + le32(0xFFFFFFFF) + "WAVE" + "ds64" + le32(28) + le32(0) + le32(0) +
                         le32(0) + le32(2) + std::string(12, '\0') + FMT + "data" +
                         le32(0xFFFFFFFF),
                     true, false, (uint64_t(2) << 32) / 4, 80},
        DeclaredCase{"DataBeforeFormat", "RIFF" + le32(0) + "WAVE" + "data" + le32(8) + FMT, false,
                     false, 0, 0},
        DeclaredCase{"ChunkSizeBeyondTheHead",
                     "RIFF" + le32(0) + "WAVE" + "LIST" + le32(0xFFFFFFF0) + FMT, false, false, 0,
                     0},
        DeclaredCase{"Aiff",
                     "FORM" + be32(0) + "AIFF" + "COMM" + be32(18) + std::string("\x00\x02", 2) +
                         be32(123456) + std::string(12, '\0'),
                     true, false, 123456, 0},
        DeclaredCase{"NotAudio", "not a header at all", false, false, 0, 0},
        DeclaredCase{"Short", "RIFF", false, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quartet::test
