// The container on its own: what the writer puts down, the reader takes back,
// whether the output could seek or not; foreign chunks are stepped over.
#include "coded_file.h"

#include <unistd.h>

#include <cstring>

#include "cli_fixture.h"
#include "frame_checksums.h"
#include "little_endian.h"
#include "quartet.h"
#include "tag_chunk.h"

namespace quartet::test {
namespace {

// The header holds this as its block alignment, so the refusal cases that change those bytes start
// from a valid 136.
constexpr int32_t FRAME = 136;

// The delay counts towards the coded length: a source of n samples takes (n + 2189) / 1024 frames,
// rounded up.
CodedFormat test_format(uint64_t source_frames) {
  CodedFormat format;
  format.channels = 1;
  format.stereo_mode = MODE_JOINT;
  format.frame_bytes = FRAME;
  format.encoder_delay = 2189;
  format.source_frames = source_frames;
  return format;
}

// One repeated byte per frame, different for each index from 0 to 99, so a lost, repeated or
// swapped frame shows in a comparison.
std::string frame_of(int index) { return std::string(FRAME, char('a' + index)); }

// `declared` is the length known when the header is written, `final_frames` the one given at the
// end; tests let them differ to see which one the file keeps. `frames` is how many coded frames
// are written, whatever the two lengths call for.
std::string write_to_tmpfile(uint64_t declared, uint64_t final_frames, int frames,
                             const std::string& tag_chunk = "") {
  FILE* file = tmpfile();
  CodedWriter writer;
  EXPECT_TRUE(begin_coded_file(writer, file, test_format(declared), tag_chunk));
  for (int i = 0; i < frames; ++i)
    EXPECT_TRUE(write_coded_frame(writer, reinterpret_cast<const uint8_t*>(frame_of(i).data())));
  EXPECT_TRUE(finish_coded_file(writer, final_frames));
  // The size is read from the stream position, so this relies on finish_coded_file leaving it at
  // the end of the file after it has patched the header.
  std::string bytes(size_t(ftello(file)), '\0');
  rewind(file);
  EXPECT_EQ(fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  fclose(file);
  return bytes;
}

uint32_t u32_at(const std::string& bytes, size_t at) {
  return get_u32(reinterpret_cast<const uint8_t*>(bytes.data() + at));
}

uint64_t u64_at(const std::string& bytes, size_t at) {
  return get_u64(reinterpret_cast<const uint8_t*>(bytes.data() + at));
}

// Opens `bytes` through a pipe, so that the reader cannot seek.
struct PipeReader {
  // Everything is written before anything is read, in one thread, so input larger than the pipe
  // buffer would block here for good. The header is parsed at once; check `ok` before calling
  // frames(), and find the reason for a refusal in `why`.
  explicit PipeReader(const std::string& bytes) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()),
              ssize_t(bytes.size()));  // fits the pipe buffer
    // With the write end still open, the reader would wait for more bytes and never see the end of
    // the input.
    close(fds[1]);
    file = fdopen(fds[0], "rb");
    ok = open_coded_file(reader, file, why);
  }
  ~PipeReader() { fclose(file); }
  // Reads on until nothing more comes. A short last frame is kept at the length it was read, so
  // callers can tell it from a whole one.
  std::vector<std::string> frames() {
    std::vector<std::string> all;
    std::string frame(FRAME, '\0');
    int32_t got;
    while ((got = read_coded_frame(reader, reinterpret_cast<uint8_t*>(frame.data()))) > 0)
      all.push_back(frame.substr(0, size_t(got)));
    return all;
  }
  FILE* file = nullptr;
  CodedReader reader;
  std::string why;
  bool ok = false;
};

TEST(CodedFile, SeekableOutputGetsItsSizesPatched) {
  // Declared as 4000 samples but finished as 5000: the fact chunk must hold the second number,
  // which shows that it was patched.
  const std::string bytes = write_to_tmpfile(4000, 5000, 3);
  // 88 bytes of header, 408 of frames and a checksum chunk of 28 make 524, so the RIFF size, which
  // leaves out its own first 8 bytes, is 516.
  ASSERT_EQ(bytes.size(), 88u + 3 * FRAME + 28);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(u32_at(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32_at(bytes, 16), 48u);
  EXPECT_EQ(bytes.substr(20, 2), "\xFE\xFF");  // extensible
  EXPECT_EQ(u32_at(bytes, 24), 44100u);
  EXPECT_EQ(u32_at(bytes, 28), 5857u);                         // 136 x 44100 / 1024, rounded
  EXPECT_EQ(bytes.substr(32, 2), std::string("\x88\x00", 2));  // block alignment = frame bytes
  EXPECT_EQ(std::memcmp(bytes.data() + 44, QUARTET_SUBFORMAT_GUID, 16), 0);
  EXPECT_EQ(bytes.substr(68, 4), "fact");
  EXPECT_EQ(u32_at(bytes, 76), 5000u);
  EXPECT_EQ(bytes.substr(80, 4), "data");
  EXPECT_EQ(u32_at(bytes, 84), 3u * FRAME);
  // After the frames, the checksum of their one group; the chunk's own last.
  const size_t sums_at = 88 + 3 * FRAME;
  EXPECT_EQ(bytes.substr(sums_at, 4), "crcs");
  // The body is 4 bytes of group size, 8 of frame count, 4 for the single group's sum and 4 for
  // the chunk's own.
  EXPECT_EQ(u32_at(bytes, sums_at + 4), 20u);
  EXPECT_EQ(u32_at(bytes, sums_at + 8), 43u);  // frames per group
  EXPECT_EQ(u64_at(bytes, sums_at + 12), 3u);  // frames
  const std::string frames = frame_of(0) + frame_of(1) + frame_of(2);
  EXPECT_EQ(u32_at(bytes, sums_at + 20),
            crc32(0, reinterpret_cast<const uint8_t*>(frames.data()), frames.size()));
  // The chunk's own sum covers the 16 body bytes before it, not the chunk's name and size.
  EXPECT_EQ(u32_at(bytes, sums_at + 24),
            crc32(0, reinterpret_cast<const uint8_t*>(bytes.data() + sums_at + 8), 16));

  PipeReader in(bytes);
  ASSERT_TRUE(in.ok) << in.why;
  EXPECT_EQ(in.reader.format.channels, 1);
  EXPECT_EQ(in.reader.format.stereo_mode, MODE_JOINT);
  EXPECT_EQ(in.reader.format.frame_bytes, FRAME);
  EXPECT_EQ(in.reader.format.encoder_delay, 2189);
  EXPECT_EQ(in.reader.format.source_frames, 5000u);
  EXPECT_EQ(in.frames(), (std::vector<std::string>{frame_of(0), frame_of(1), frame_of(2)}));
}

// Unknown in advance, the length might pass the 32-bit fields: JUNK keeps the
// room that ds64 would take, and the sizes are patched as usual.
TEST(CodedFile, SeekableOutputOfUnknownLengthKeepsRoomFor64BitSizes) {
  const std::string bytes = write_to_tmpfile(LENGTH_UNKNOWN, 5000, 3);
  // The reserved chunk takes 8 + 28 bytes, so the header grows from 88 to 124 and what follows it
  // moves by 36: the fact length from 76 to 112, the data size from 84 to 120.
  ASSERT_EQ(bytes.size(), 124u + 3 * FRAME + 28);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(u32_at(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(12, 8), std::string("JUNK\x1C\0\0\0", 8));
  EXPECT_EQ(bytes.substr(48, 4), "fmt ");
  EXPECT_EQ(u32_at(bytes, 112), 5000u);
  EXPECT_EQ(u32_at(bytes, 120), 3u * FRAME);
  PipeReader in(bytes);
  ASSERT_TRUE(in.ok) << in.why;
  EXPECT_EQ(in.reader.format.source_frames, 5000u);
  EXPECT_EQ(in.frames(), (std::vector<std::string>{frame_of(0), frame_of(1), frame_of(2)}));
}

// Lengths beyond 32 bits are faked: the writer is told of more data than it wrote.
TEST(CodedFile, SizesBeyond32BitsTakeThe64BitForm) {
  FILE* file = tmpfile();
  CodedWriter writer;
  ASSERT_TRUE(begin_coded_file(writer, file, test_format(LENGTH_UNKNOWN)));
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(write_coded_frame(writer, reinterpret_cast<const uint8_t*>(frame_of(i).data())));
  const uint64_t long_data = writer.data_bytes + (uint64_t(5) << 30), long_frames = uint64_t(6)
                                                                                    << 30;
  // Raising the counter stands in for writing 5 GiB more. Both lengths now pass 4294967295, so
  // neither fits its 32-bit field.
  writer.data_bytes = long_data;
  ASSERT_TRUE(finish_coded_file(writer, long_frames));
  // Just the header and the two frames are read back. The checksum chunk is left out, since the
  // reader, told of more than 5 GiB of data, would take it for frames.
  std::string bytes(124 + 2 * FRAME, '\0');
  rewind(file);
  ASSERT_EQ(fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  fclose(file);
  EXPECT_EQ(bytes.substr(0, 12), "RF64\xFF\xFF\xFF\xFFWAVE");
  EXPECT_EQ(bytes.substr(12, 8), std::string("ds64\x1C\0\0\0", 8));
  // The 28 is a checksum chunk with one group, that of the two frames really written, not one for
  // the faked length.
  EXPECT_EQ(u64_at(bytes, 20), 124 - 8 + long_data + 28);
  EXPECT_EQ(u64_at(bytes, 28), long_data);
  EXPECT_EQ(u64_at(bytes, 36), long_frames);
  // All ones in a 32-bit field send the reader to ds64 for the value.
  EXPECT_EQ(u32_at(bytes, 112), 0xFFFFFFFFu);
  EXPECT_EQ(u32_at(bytes, 120), 0xFFFFFFFFu);

  PipeReader in(bytes);
  ASSERT_TRUE(in.ok) << in.why;
  EXPECT_TRUE(in.reader.data_size_known);
  EXPECT_EQ(in.reader.data_bytes, long_data);
  EXPECT_EQ(in.reader.format.source_frames, long_frames);
  EXPECT_EQ(in.frames(),
            (std::vector<std::string>{frame_of(0), frame_of(1)}));  // then the input ends
}

// The sizes, known from the length, are there at once; the frames fall
// short of them, so no checksums follow.
TEST(CodedFile, KnownLongStreamStartsIn64BitForm) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE* out = fdopen(fds[1], "wb");
  CodedWriter writer;
  // The sample count alone forces the 64-bit form: 5 * 2^32 samples need 20971523 frames of 136
  // bytes, 2852127128 in all, which would still fit 32 bits.
  const uint64_t long_frames = uint64_t(5) << 32;
  ASSERT_TRUE(begin_coded_file(writer, out, test_format(long_frames)));
  ASSERT_TRUE(write_coded_frame(writer, reinterpret_cast<const uint8_t*>(frame_of(0).data())));
  ASSERT_TRUE(finish_coded_file(writer, long_frames));
  // Closing flushes the buffered bytes into the pipe and ends it; without this the reads below
  // would wait.
  fclose(out);
  std::string bytes(124 + FRAME, '\0');
  ASSERT_EQ(read(fds[0], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  char more;
  EXPECT_EQ(read(fds[0], &more, 1), 0);
  close(fds[0]);
  EXPECT_EQ(bytes.substr(0, 4), "RF64");
  // Adding 1023 rounds the division up, so that a last, partly filled frame is counted.
  const uint64_t data_bytes = (long_frames + 2189 + 1023) / 1024 * FRAME;
  // The header promises the checksum chunk for the full length, though this stream stops after one
  // frame.
  EXPECT_EQ(u64_at(bytes, 20), 124 - 8 + data_bytes + checksum_chunk_bytes(data_bytes / FRAME));
  EXPECT_EQ(u64_at(bytes, 28), data_bytes);
  EXPECT_EQ(u64_at(bytes, 36), long_frames);
  PipeReader in(bytes);
  ASSERT_TRUE(in.ok) << in.why;
  EXPECT_TRUE(in.reader.data_size_known);
  EXPECT_EQ(in.reader.format.source_frames, long_frames);
  EXPECT_EQ(in.frames(), (std::vector<std::string>{frame_of(0)}));
}

TEST(CodedFile, StreamedOutputSaysUntilTheEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE* out = fdopen(fds[1], "wb");
  CodedWriter writer;
  // A pipe cannot be patched later, so no room is kept for 64-bit sizes and the header has the
  // plain 88 bytes.
  ASSERT_TRUE(begin_coded_file(writer, out, test_format(LENGTH_UNKNOWN)));
  EXPECT_FALSE(writer.seekable);
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(write_coded_frame(writer, reinterpret_cast<const uint8_t*>(frame_of(i).data())));
  ASSERT_TRUE(finish_coded_file(writer, 777));  // too late to be written
  fclose(out);
  std::string bytes(88 + 2 * FRAME, '\0');
  ASSERT_EQ(read(fds[0], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  char more;
  EXPECT_EQ(read(fds[0], &more, 1), 0);  // no checksums: they would be read as a frame
  close(fds[0]);
  // Here there is no ds64 chunk, so all ones mean that the length is not known and the frames run
  // to the end of the input.
  EXPECT_EQ(u32_at(bytes, 4), 0xFFFFFFFFu);
  EXPECT_EQ(u32_at(bytes, 76), 0xFFFFFFFFu);
  EXPECT_EQ(u32_at(bytes, 84), 0xFFFFFFFFu);

  PipeReader in(bytes);
  ASSERT_TRUE(in.ok) << in.why;
  EXPECT_FALSE(in.reader.data_size_known);
  EXPECT_EQ(in.reader.format.source_frames, LENGTH_UNKNOWN);
  EXPECT_EQ(in.frames(), (std::vector<std::string>{frame_of(0), frame_of(1)}));
}

// The fmt chunk ends at 68, where the first foreign chunk goes in. Its size field says 3 but it
// takes 12 bytes, 8 of head, 3 of body and 1 of padding; a reader that forgot the padding would
// look for fact one byte early. The explicit string lengths are needed because the literals hold
// zero bytes.
TEST(CodedFile, ReaderStepsOverForeignChunksWithOddSizes) {
  std::string bytes = write_to_tmpfile(100, 100, 2);
  // An odd-sized chunk, with its pad byte, between fmt and fact; another after the data.
  bytes.insert(68, std::string("LIST\x03\x00\x00\x00xyz\x00", 12));
  bytes += std::string("junk\x01\x00\x00\x00z\x00", 10);
  // The RIFF size has to grow with both insertions to stay true.
  put_u32(reinterpret_cast<uint8_t*>(bytes.data() + 4), uint32_t(bytes.size() - 8));
  PipeReader in(bytes);
  ASSERT_TRUE(in.ok) << in.why;
  EXPECT_EQ(in.reader.format.source_frames, 100u);
  EXPECT_EQ(in.frames(), (std::vector<std::string>{frame_of(0), frame_of(1)}));
}

// The tags lie where the data chunk otherwise starts, at 80, and push it back by their head, body
// and pad byte. The data size must therefore be patched at a place that depends on the tags, not
// at the fixed 84.
TEST(CodedFile, TagChunkGoesBeforeTheDataAndComesBack) {
  size_t dropped = 0;
  const TagList tags = {{"title", "odd"}, {"mood", "a=b\nc"}};
  const std::string chunk = encode_tag_chunk(tags, dropped);
  EXPECT_EQ(dropped, 0u);
  ASSERT_EQ(chunk.size() % 2, 1u);  // odd: the chunk gets a pad byte
  const std::string bytes = write_to_tmpfile(100, 100, 2, chunk);
  const size_t data_at = 80 + 8 + chunk.size() + 1;
  ASSERT_EQ(bytes.size(), data_at + 8 + 2 * FRAME + 28);
  EXPECT_EQ(bytes.substr(80, 4), "tags");
  // The size field tells the odd length, without the pad byte.
  EXPECT_EQ(u32_at(bytes, 84), chunk.size());
  EXPECT_EQ(bytes.substr(data_at, 4), "data");
  EXPECT_EQ(u32_at(bytes, data_at + 4), 2u * FRAME);  // patched where it is
  EXPECT_EQ(u32_at(bytes, 4), bytes.size() - 8);

  PipeReader in(bytes);
  ASSERT_TRUE(in.ok) << in.why;
  EXPECT_FALSE(in.reader.tags_damaged);
  ASSERT_EQ(in.reader.tags.size(), 2u);
  EXPECT_EQ(in.reader.tags[1].name, "mood");
  EXPECT_EQ(in.reader.tags[1].value, "a=b\nc");
  EXPECT_EQ(in.frames(), (std::vector<std::string>{frame_of(0), frame_of(1)}));
}

TEST(CodedFile, TagsBeyondTheLimitAreLeftOut) {
  size_t dropped = 0;
  const TagList tags = {
      {"a", std::string(TAG_CHUNK_MAX_BYTES - 20, 'x')}, {"b", std::string(100, 'y')}, {"c", "z"}};
  const std::string chunk = encode_tag_chunk(tags, dropped);
  // Just "b" is too long for the room "a" leaves. The encoder passes over it and goes on, so the
  // shorter "c" after it is still kept.
  EXPECT_EQ(dropped, 1u);
  TagList back;
  ASSERT_TRUE(decode_tag_chunk(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].name, "c");
  // No tags give an empty string, which is also what write_to_tmpfile passes by default, so no tag
  // chunk is written.
  EXPECT_EQ(encode_tag_chunk({}, dropped), "");
}

TEST(CodedFile, TruncatedLastFrameIsReadShort) {
  const std::string bytes = write_to_tmpfile(100, 100, 2);
  // Cuts the checksum chunk and 36 bytes of the second frame: 388 - 28 - 36 leaves 324 bytes,
  // which is the header, one whole frame and 100 bytes of the next.
  PipeReader in(bytes.substr(0, bytes.size() - checksum_chunk_bytes(2) - 36));
  ASSERT_TRUE(in.ok) << in.why;
  const std::vector<std::string> frames = in.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].size(), size_t(FRAME - 36));
}

// One header made wrong in one place. `at` counts from the start of an 88-byte header without
// tags, and the new bytes replace as many old ones, so the rest stays where it was.
struct BadHeader {
  const char* name;
  size_t at;          // where to overwrite
  std::string bytes;  // what to put there
  const char* why;
};

// googletest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const BadHeader& c, std::ostream* out) { *out << c.name; }

class CodedFileRefuses : public ::testing::TestWithParam<BadHeader> {};

TEST_P(CodedFileRefuses, WithItsReason) {
  std::string bytes = write_to_tmpfile(100, 100, 1);
  bytes.replace(GetParam().at, GetParam().bytes.size(), GetParam().bytes);
  PipeReader in(bytes);
  EXPECT_FALSE(in.ok);
  EXPECT_EQ(in.why, GetParam().why);
}

// Identity is refused first with one common reason, then the version, then the parameters. The
// rate bytes 80 BB are 48000 in little-endian order, and 64 00 is a frame size of 100. "dat?"
// passes for a foreign chunk, so the reader steps over it and meets the end without data. The
// names become part of the test names, where googletest allows no spaces.
INSTANTIATE_TEST_SUITE_P(
    Headers, CodedFileRefuses,
    ::testing::Values(BadHeader{"NotRiff", 0, "RIFX", "not a quartet file"},
                      BadHeader{"NotWave", 8, "AVI ", "not a quartet file"},
                      BadHeader{"PlainPcm", 20, std::string("\x01\x00", 2), "not a quartet file"},
                      BadHeader{"ForeignGuid", 44, "0123456789abcdef", "not a quartet file"},
                      BadHeader{"NewerVersion", 60, std::string("\x02\x00", 2),
                                "quartet file version 2 is not supported"},
                      BadHeader{"FrameSizeNotARate", 32, std::string("\x64\x00", 2),
                                "damaged quartet header (impossible parameters)"},
                      BadHeader{"ThreeChannels", 22, std::string("\x03\x00", 2),
                                "damaged quartet header (impossible parameters)"},
                      BadHeader{"OtherSampleRate", 24, std::string("\x80\xBB\x00\x00", 4),
                                "damaged quartet header (impossible parameters)"},
                      BadHeader{"UnknownStereoMode", 62, std::string("\x07\x00", 2),
                                "damaged quartet header (impossible parameters)"},
                      BadHeader{"NoDataChunk", 80, "dat?", "damaged quartet file (no data chunk)"}),
    [](const auto& info) { return std::string(info.param.name); });

// 0xCBF43926 is the well-known CRC-32 check value of these nine digits. The second line feeds the
// sum of the first four back in as the start for the other five, which is what lets a group be
// summed frame by frame.
TEST(FrameChecksums, AreZlibsCrc32) {
  const uint8_t* digits = reinterpret_cast<const uint8_t*>("123456789");
  EXPECT_EQ(crc32(0, digits, 9), 0xCBF43926u);
  EXPECT_EQ(crc32(crc32(0, digits, 4), digits + 4, 5), 0xCBF43926u);
  EXPECT_EQ(crc32(0, digits, 0), 0u);
}

// 100 frames: groups of frames 0-42, 43-85 and 86-99.
constexpr int CHECKED_FRAMES = 100;
// 88 + 100 * 136 = 13688, valid as long as no tags or reserved chunk lengthen the header.
constexpr size_t SUMS_AT = 88 + CHECKED_FRAMES * FRAME;  // the checksum chunk

// One file and what checking it must find. The bytes are changed first in `bad_frames`, then by
// `edit`, which must be set; `keep` serves for no edit. `marked` of -1 matches no frame, and
// `mismatched` holds group indices, not frames.
struct ChecksumCase {
  const char* name;
  std::vector<int> bad_frames;  // a byte changed in each
  int marked = -1;              // a frame the decoder reports itself
  void (*edit)(std::string& bytes);
  ChecksumState state;
  std::vector<uint64_t> mismatched;
};

void PrintTo(const ChecksumCase& c, std::ostream* out) { *out << c.name; }

void keep(std::string&) {}

// A chunk of another kind between the frames and the checksums, odd-sized.
void chunk_before(std::string& bytes) {
  // The header's RIFF size is left as it was, and the checksums are still expected to be found
  // behind the new chunk.
  bytes.insert(SUMS_AT, std::string("LIST\x03\x00\x00\x00xyz\x00", 12));
}

// Past the chunk's head (8) and the group size and frame count (12), byte 5 lies in the second
// group's sum. The chunk's own sum then fails, so the chunk is reported as damaged and group 1 is
// not blamed.
void damage_a_sum(std::string& bytes) { bytes[SUMS_AT + 8 + 12 + 5] ^= 0x10; }

// The header still tells the old sizes, so the chunk is missed when the input ends.
void without_chunk(std::string& bytes) { bytes.resize(SUMS_AT); }

// Keeps 60 of the 100 frames that the data size promises; the checksums are gone with the rest.
void cut_in_the_frames(std::string& bytes) { bytes.resize(88 + 60 * FRAME); }

// Groups of 42 frames, the chunk's own checksum made right: not this format's.
void other_group_size(std::string& bytes) {
  uint8_t* body = reinterpret_cast<uint8_t*>(bytes.data() + SUMS_AT + 8);
  const size_t size = bytes.size() - SUMS_AT - 8;
  put_u32(body, 42);
  // Must come after the group size is changed, as the sum covers it: 24 bytes of the 28-byte body,
  // all but the last four. The refusal can then come from the 42 alone.
  put_u32(body + size - 4, crc32(0, body, size - 4));
}

class ChecksumCheck : public ::testing::TestWithParam<ChecksumCase> {
 protected:
  // Reads to the end of the frames before asking for the report. A frame is marked right after it
  // is read, since mark_frame_damaged takes no index and the reader's position tells which one is
  // meant.
  ChecksumReport check(FILE* file) {
    CodedReader reader;
    std::string why;
    EXPECT_TRUE(open_coded_file(reader, file, why)) << why;
    uint8_t frame[FRAME];
    for (int i = 0; read_coded_frame(reader, frame) == FRAME; ++i)
      if (i == GetParam().marked) mark_frame_damaged(reader);
    ChecksumReport report;
    EXPECT_TRUE(check_coded_frames(reader, report));
    return report;
  }
  std::string file_bytes() {
    const ChecksumCase& c = GetParam();
    // 102400 - 2189 = 100211 samples fill exactly 100 frames, so the declared length agrees with
    // the number written.
    std::string bytes = write_to_tmpfile(uint64_t(CHECKED_FRAMES) * 1024 - 2189,
                                         uint64_t(CHECKED_FRAMES) * 1024 - 2189, CHECKED_FRAMES);
    EXPECT_EQ(bytes.size(), SUMS_AT + checksum_chunk_bytes(CHECKED_FRAMES));
    // One flipped bit changes the group's sum but no size or position, so the file still reads
    // through as 100 whole frames.
    for (int frame : c.bad_frames) bytes[88 + size_t(frame) * FRAME + 7] ^= 0x01;
    c.edit(bytes);
    return bytes;
  }
};

// The checksums follow the frames, so a reader that cannot seek has to sum the frames as they pass
// and compare at the end. The results must equal those of the seekable test below.
TEST_P(ChecksumCheck, ThroughAPipe) {
  const std::string bytes = file_bytes();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()),
            ssize_t(bytes.size()));  // fits the pipe buffer
  close(fds[1]);
  FILE* file = fdopen(fds[0], "rb");
  const ChecksumReport report = check(file);
  fclose(file);
  EXPECT_EQ(report.state, GetParam().state);
  EXPECT_EQ(report.mismatched_groups, GetParam().mismatched);
}

TEST_P(ChecksumCheck, InASeekableFile) {
  const std::string bytes = file_bytes();
  FILE* file = tmpfile();
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  // Goes back to the start, and is also required by C between writing and reading on one stream.
  rewind(file);
  const ChecksumReport report = check(file);
  fclose(file);
  EXPECT_EQ(report.state, GetParam().state);
  EXPECT_EQ(report.mismatched_groups, GetParam().mismatched);
}

using State = ChecksumState;

// A frame's group is its number divided by 43, so 50 falls in group 1, 90 and 99 in group 2, and
// 42 is the last of group 0. In ReportedByTheDecoder the marked frame 60 shares group 1 with the
// changed frame 50, so that group is left out and just group 2 remains. NoChunk has a changed
// frame too, but with nothing to compare against it yields ABSENT and no groups.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChecksumCheck,
    ::testing::Values(
        ChecksumCase{"Whole", {}, -1, keep, State::CHECKED, {}},
        ChecksumCase{"OneFrame", {50}, -1, keep, State::CHECKED, {1}},
        ChecksumCase{"InTheShortLastGroup", {99}, -1, keep, State::CHECKED, {2}},
        ChecksumCase{"FirstAndLastGroups", {0, 42, 90}, -1, keep, State::CHECKED, {0, 2}},
        ChecksumCase{"ReportedByTheDecoder", {50, 90}, 60, keep, State::CHECKED, {2}},
        ChecksumCase{"AnotherChunkBefore", {50}, -1, chunk_before, State::CHECKED, {1}},
        ChecksumCase{"SumDamaged", {}, -1, damage_a_sum, State::DAMAGED, {}},
        ChecksumCase{"OtherGroupSize", {}, -1, other_group_size, State::DAMAGED, {}},
        ChecksumCase{"NoChunk", {50}, -1, without_chunk, State::ABSENT, {}},
        ChecksumCase{"CutInTheFrames", {}, -1, cut_in_the_frames, State::ABSENT, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quartet::test
