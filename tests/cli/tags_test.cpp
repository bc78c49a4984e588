// Tags travel from the input through the coded file into the decoded output:
// files tagged by libsndfile itself, FLAC comments of any name, tags set on
// the command line, and notes for what an output cannot hold.
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "flac_comments.h"

namespace quartet::test {
namespace {

struct Field {
  int id;
  const char* value;
};

// strings_of prints in this order. The title holds a two-byte UTF-8 character to show that text
// beyond ASCII survives; its last escape ends at the n, which is no hex digit.
const Field FIELDS[] = {{SF_STR_TITLE, "Blue in Gr\xC3\xBCn"},
                        {SF_STR_ARTIST, "The Band"},
                        {SF_STR_ALBUM, "Live"},
                        {SF_STR_DATE, "1999"},
                        {SF_STR_TRACKNUMBER, "7"},
                        {SF_STR_GENRE, "Jazz"},
                        {SF_STR_COMMENT, "first take"}};

void write_tagged(const std::string& path, int format) {
  const Audio audio = music_like(8000, 2, 44100);
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  for (const Field& field : FIELDS) sf_set_string(file, field.id, field.value);
  EXPECT_EQ(sf_writef_short(file, audio.samples.data(), audio.frames()), audio.frames());
  sf_close(file);
}

// What libsndfile reads back, as "id=value " pairs.
std::string strings_of(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path;
  std::string text;
  for (const Field& field : FIELDS)
    if (const char* value = file ? sf_get_string(file, field.id) : nullptr)
      text += std::to_string(field.id) + "=" + value + " ";
  if (file) sf_close(file);
  return text;
}

const char ALL_TAGS[] =
    "  tags:\n"
    "    title:       Blue in Gr\xC3\xBCn\n"
    "    artist:      The Band\n"
    "    album:       Live\n"
    "    date:        1999\n"
    "    tracknumber: 7\n"
    "    genre:       Jazz\n"
    "    comment:     first take\n";

struct SourceCase {
  const char* file;
  int format;
  const char* tags;  // as `info` shows them
};

void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.file; }

class TaggedSource : public ToolTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(TaggedSource, TagsReachTheCodedFile) {
  const SourceCase c = GetParam();
  write_tagged(path(c.file), c.format);
  ASSERT_EQ(run(std::string("encode -q ") + c.file + " -o coded.qrt").exit_code, 0);
  ASSERT_EQ(run("info coded.qrt > info.txt").exit_code, 0);
  const std::string info = read_file(path("info.txt"));
  // The comparison runs from the tags heading to the end of the output, so anything printed after
  // the tags fails it too. Without a heading, find gives npos and substr throws, which googletest
  // reports as a failure.
  EXPECT_EQ(info.substr(info.find("  tags:")), c.tags);
}

// The same seven fields are offered to each container; AIFF brings back only title, artist and
// comment, so its expected text is shorter.
INSTANTIATE_TEST_SUITE_P(
    Containers, TaggedSource,
    ::testing::Values(SourceCase{"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, ALL_TAGS},
                      SourceCase{"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, ALL_TAGS},
                      SourceCase{"in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, ALL_TAGS},
                      SourceCase{"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                                 "  tags:\n"
                                 "    title:       Blue in Gr\xC3\xBCn\n"
                                 "    artist:      The Band\n"
                                 "    comment:     first take\n"}));

class Tags : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    write_tagged(path("in.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    ASSERT_EQ(run("encode -q in.flac -o coded.qrt").exit_code, 0);
  }
};

TEST_F(Tags, DecodedOutputsHoldWhatTheirFormatCan) {
  const std::string all = strings_of(path("in.flac"));
  ASSERT_EQ(run("decode -q coded.qrt -o out.flac").exit_code, 0);
  EXPECT_EQ(strings_of(path("out.flac")), all);
  ASSERT_EQ(run("decode -q coded.qrt -o out.wav").exit_code, 0);
  EXPECT_EQ(strings_of(path("out.wav")), all);

  const ToolResult aiff = run("decode coded.qrt -o out.aiff");
  ASSERT_EQ(aiff.exit_code, 0);
  EXPECT_EQ(first_line(aiff.errors),
            "quartet: out.aiff: note: tags this output cannot hold are not kept: album, date, "
            "tracknumber, genre\n");
  // The ids are those of title, artist and comment, the three fields the note above does not name.
  EXPECT_EQ(strings_of(path("out.aiff")), "1=Blue in Gr\xC3\xBCn 4=The Band 5=first take ");

  // WAV on a pipe has a header of the tool's own, without tags.
  const ToolResult piped = run_shell(tool() + " decode coded.qrt -o - | cat > piped.wav");
  EXPECT_NE(piped.errors.find(
                "quartet: standard output: note: tags this output cannot hold are not kept: title, "
                "artist, album, date, tracknumber, genre, comment\n"),
            std::string::npos)
      << piped.errors;
  EXPECT_EQ(run("decode -q -f coded.qrt -o out.aiff").errors, "");  // no notes with -q
}

TEST_F(Tags, CommandLineTagsWinAndAnyNameIsKept) {
  // A FLAC comment of a name libsndfile has no field for.
  std::string flac = read_file(path("in.flac"));
  const size_t genre = flac.find("genre=Jazz");
  ASSERT_NE(genre, std::string::npos);
  // Both names take six bytes with the equals sign, so the lengths stored in the FLAC header stay
  // right and the value Jazz keeps its place.
  flac.replace(genre, 6, "MOODS=");  // any case
  write_file(path("custom.flac"), flac);
  const ToolResult encoded =
      run_shell("cat custom.flac | " + tool() +
                " encode -q - --title 'New Title' --tag Composer=Someone --tag mood=calm "
                "--artist X -o tagged.qrt");
  ASSERT_EQ(encoded.exit_code, 0) << encoded.errors;
  ASSERT_EQ(run("info --json tagged.qrt > info.json").exit_code, 0);
  const std::string json = read_file(path("info.json"));
  // Title and artist are replaced in place, the other known tags stay as the file has them, and
  // the new names follow. Names come out in lower case, and mood stands beside moods, so a name is
  // matched whole.
  EXPECT_NE(
      json.find(
          "\"tags\": {\"title\": \"New Title\", \"artist\": \"X\", \"album\": \"Live\", \"date\": "
          "\"1999\", "
          "\"tracknumber\": \"7\", \"comment\": \"first take\", \"moods\": \"Jazz\", \"composer\": "
          "\"Someone\", \"mood\": \"calm\"}, \"tags_damaged\": false}"),
      std::string::npos)
      << json;
}

// The tag options opusenc and oggenc users know, each under the file's name
// for it, and over a --tag of the same name whatever the order.
TEST_F(ToolTest, TagOptionsSetTheFilesTags) {
  write_audio_file(path("plain.wav"), music_like(4000, 2, 44100));
  const ToolResult encoded =
      run("encode -q plain.wav --track 3 --tag tracknumber=9 --title T --artist A --album L "
          "--date 1999-05-01 --genre Jazz --comment 'first take' -o coded.qrt");
  ASSERT_EQ(encoded.exit_code, 0) << encoded.errors;
  ASSERT_EQ(run("info --json coded.qrt > info.json").exit_code, 0);
  const std::string json = read_file(path("info.json"));
  EXPECT_NE(json.find("\"tags\": {\"tracknumber\": \"3\", \"title\": \"T\", \"artist\": "
                      "\"A\", \"album\": \"L\", \"date\": \"1999-05-01\", \"genre\": "
                      "\"Jazz\", \"comment\": \"first take\"}"),
            std::string::npos)
      << json;
}

// The comments of a FLAC file's comment block, "name=value" each; and the
// file with its comment block holding `comments` instead (frames moved).
struct FlacBlocks {
  std::string head;    // "fLaC" and the blocks before the comments
  std::string vendor;  // of the comment block
  std::vector<std::string> comments;
  std::string after;  // the blocks after the comments, and the frames
  bool last = false;  // the comments end the metadata
};

uint32_t be24(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 16 | uint32_t(uint8_t(b[at + 1])) << 8 | uint8_t(b[at + 2]);
}

uint32_t le32_at(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

FlacBlocks flac_blocks(const std::string& file) {
  FlacBlocks blocks;
  size_t at = 4;
  for (;;) {
    const uint8_t type = uint8_t(file[at]) & 0x7F;
    const size_t length = be24(file, at + 1);
    if (type == 4) {
      blocks.head = file.substr(0, at);
      size_t p = at + 4;
      blocks.vendor = file.substr(p + 4, le32_at(file, p));
      p += 4 + blocks.vendor.size();
      const uint32_t count = le32_at(file, p);
      p += 4;
      for (uint32_t i = 0; i < count; ++i) {
        blocks.comments.push_back(file.substr(p + 4, le32_at(file, p)));
        p += 4 + blocks.comments.back().size();
      }
      blocks.after = file.substr(at + 4 + length);
      blocks.last = (uint8_t(file[at]) & 0x80) != 0;
      return blocks;
    }
    if (uint8_t(file[at]) & 0x80) {
      ADD_FAILURE() << "no comment block";
      return blocks;
    }
    at += 4 + length;
  }
}

std::string le32_text(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// The file with its comment block holding `comments`.
std::string with_comments(const std::string& file, const std::vector<std::string>& comments) {
  const FlacBlocks blocks = flac_blocks(file);
  std::string body = le32_text(uint32_t(blocks.vendor.size())) + blocks.vendor +
                     le32_text(uint32_t(comments.size()));
  for (const std::string& c : comments) body += le32_text(uint32_t(c.size())) + c;
  const std::string header = {char(blocks.last ? 0x84 : 0x04), char(body.size() >> 16),
                              char(body.size() >> 8), char(body.size())};
  return blocks.head + header + body + blocks.after;
}

// Seven tags libsndfile knows and two it does not, FLAC to coded file to FLAC.
TEST_F(Tags, FlacToCodedToFlacKeepsEveryComment) {
  std::vector<std::string> comments = flac_blocks(read_file(path("in.flac"))).comments;
  ASSERT_EQ(comments.size(), 7u);
  comments.push_back("mood=calm");
  comments.push_back("catalognumber=QX-7");
  write_file(path("nine.flac"), with_comments(read_file(path("in.flac")), comments));
  ASSERT_EQ(run("encode -q nine.flac -o nine.qrt").exit_code, 0);
  const ToolResult decoded = run("decode nine.qrt -o out.flac");
  ASSERT_EQ(decoded.exit_code, 0);
  EXPECT_EQ(decoded.errors.find("not kept"), std::string::npos) << decoded.errors;

  const std::string out = read_file(path("out.flac"));
  EXPECT_EQ(flac_blocks(out).comments, comments);
  EXPECT_EQ(flac_blocks(out).vendor, flac_blocks(read_file(path("in.flac"))).vendor);
  // The frames behind the grown block are whole: the same samples as a WAV.
  EXPECT_EQ(strings_of(path("out.flac")), strings_of(path("in.flac")));
  ASSERT_EQ(run("decode -q nine.qrt -o out.wav").exit_code, 0);
  EXPECT_EQ(read_audio_file(path("out.flac")).samples, read_audio_file(path("out.wav")).samples);
  EXPECT_EQ(read_audio_file(path("out.flac")).frames(), 8000);
}

// The comment block rewritten in a complete file, smaller, larger or empty:
// the frames behind it move with it and decode as before.
TEST_F(Tags, FlacCommentsAreRewrittenInPlace) {
  const Audio before = read_audio_file(path("in.flac"));
  TagList many;
  for (int i = 0; i < 300; ++i) many.push_back({"name" + std::to_string(i), std::string(50, 'x')});
  const TagList cases[] = {{{"title", "One"}}, many, {}};
  for (const TagList& tags : cases) {
    const int fd = open(path("in.flac").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(write_flac_comments(fd, tags));
    close(fd);
    std::vector<std::string> expected;
    for (const Tag& tag : tags) expected.push_back(tag.name + "=" + tag.value);
    EXPECT_EQ(flac_blocks(read_file(path("in.flac"))).comments, expected) << tags.size();
    EXPECT_EQ(read_audio_file(path("in.flac")).samples, before.samples) << tags.size();
  }
}

TEST_F(Tags, DamagedTagChunkLosesTagsNotAudio) {
  std::string coded = read_file(path("coded.qrt"));
  const size_t chunk = coded.find("tags");
  ASSERT_EQ(chunk, 80u);      // after the fact chunk, before the data
  // Byte 8 is the first after the chunk's four-byte id and four-byte size. The size is left alone,
  // so the audio after the chunk can still be found.
  coded[chunk + 8] = '\x50';  // a count far above the entries there are
  write_file(path("bad.qrt"), coded);
  ASSERT_EQ(run("info bad.qrt > info.txt").exit_code, 0);
  EXPECT_NE(read_file(path("info.txt"))
                .find("  tags: (the tags chunk is damaged; some are lost)\n    title:"),
            std::string::npos)
      << read_file(path("info.txt"));
  const ToolResult decoded = run("decode -q bad.qrt -o out.wav");
  EXPECT_EQ(decoded.exit_code, 0);
  // The warning comes out despite -q, unlike the notes about tags an output cannot hold.
  EXPECT_EQ(decoded.errors,
            "quartet: bad.qrt: warning: the tags chunk is damaged; some tags are lost\n");
  EXPECT_EQ(read_audio_file(path("out.wav")).frames(), 8000);
}

// libFLAC refuses text that is not UTF-8 and libsndfile then frees one comment
// twice, so such text must never reach them; MALLOC_CHECK_ makes the fault abort.
struct NotUtf8Case {
  const char* name;
  const char* flac_tags;  // what the decoded FLAC holds, as strings_of shows them
  const char* encode_note;
  const char* decode_note;
};

void PrintTo(const NotUtf8Case& c, std::ostream* out) { *out << c.name; }

class NotUtf8Tags : public ToolTest, public ::testing::WithParamInterface<NotUtf8Case> {
 protected:
  // A coded file whose tags chunk says title=a, artist=\xFF.
  void make_bad_chunk() {
    write_audio_file(path("plain.wav"), music_like(4000, 2, 44100));
    ASSERT_EQ(run("encode -q plain.wav --title a --artist b -o coded.qrt").exit_code, 0);
    std::string coded = read_file(path("coded.qrt"));
    const size_t artist = coded.find("artist=b");
    ASSERT_NE(artist, std::string::npos);
    coded[artist + 7] = '\xFF';
    write_file(path("coded.qrt"), coded);
  }
  // A WAV whose INFO artist is Latin-1, as Windows software writes it.
  ToolResult encode_latin1_wav() {
    const Audio audio = music_like(4000, 2, 44100);
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path("latin1.wav").c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (!file) return {};
    sf_set_string(file, SF_STR_ARTIST, "Caf\xE9 Noir");
    EXPECT_EQ(sf_writef_short(file, audio.samples.data(), audio.frames()), audio.frames());
    sf_close(file);
    return run("encode latin1.wav -o coded.qrt");
  }
};

TEST_P(NotUtf8Tags, DecodeToFlacKeepsTheTextTagsAndNotesTheRest) {
  const NotUtf8Case c = GetParam();
  if (std::string(c.name) == "bad_chunk") {
    make_bad_chunk();
  } else {
    const ToolResult encoded = encode_latin1_wav();
    ASSERT_EQ(encoded.exit_code, 0) << encoded.errors;
    EXPECT_EQ(first_line(encoded.errors), c.encode_note);
  }
  const ToolResult decoded =
      run_shell("MALLOC_CHECK_=3 " + tool() + " decode coded.qrt -o out.flac");
  ASSERT_EQ(decoded.exit_code, 0) << decoded.errors;
  EXPECT_EQ(decoded.errors.substr(0, std::strlen(c.decode_note)), c.decode_note);
  EXPECT_EQ(strings_of(path("out.flac")), c.flac_tags);
  EXPECT_EQ(read_audio_file(path("out.flac")).frames(), 4000);
}

INSTANTIATE_TEST_SUITE_P(
    Text, NotUtf8Tags,
    ::testing::Values(
        NotUtf8Case{"bad_chunk", "1=a ", "",
                    "quartet: out.flac: note: tags that are not UTF-8 text are not kept: artist\n"},
        NotUtf8Case{
            "latin1_wav", "4=Caf\xC3\xA9 Noir ",
            "quartet: latin1.wav: note: tag text that is not UTF-8 read as Latin-1: artist\n",
            "quartet: decoded coded.qrt -> out.flac: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolTest, CommandLineTagsMustBeUtf8) {
  write_audio_file(path("plain.wav"), music_like(4000, 2, 44100));
  for (const char* option :
       {"--artist \"$(printf 'Caf\\351')\"", "--tag \"$(printf 'genre=\\377')\""}) {
    const ToolResult refused = run(std::string("encode plain.wav -o coded.qrt ") + option);
    EXPECT_EQ(refused.exit_code, 2) << option;
    EXPECT_NE(refused.errors.find("is not UTF-8"), std::string::npos) << refused.errors;
  }
  EXPECT_EQ(run("encode -q plain.wav -o coded.qrt --artist 'Caf\xC3\xA9'").exit_code, 0);
}

}  // namespace
}  // namespace quartet::test
