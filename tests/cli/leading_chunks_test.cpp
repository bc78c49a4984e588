// Chunks before the audio of a WAV or AIFF that claim more than a sane bound
// or more than the input holds: refused, named or through a pipe, without
// libsndfile allocating what they claim. The runs are held to a few gigabytes
// of address space where no sanitizer needs more.
#include <cstdint>
#include <string>

#include "cli_fixture.h"

namespace quartet::test {
namespace {

std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string le16(uint32_t v) { return {char(v), char(v >> 8)}; }
std::string be16(uint32_t v) { return {char(v >> 8), char(v)}; }

struct Lead {
  const char* id;
  uint32_t claimed;  // the size its header gives
  std::string body;  // what it holds
};

std::string samples(size_t frames) {
  std::string out;
  for (size_t i = 0; i < frames; ++i) out += le16(uint32_t(int16_t((i * 977) % 20000 - 10000)));
  return out;
}

// Mono 16-bit 44.1 kHz; `after` follows the audio.
std::string wave_with(const Lead& lead, const std::string& after = "") {
  const std::string fmt = le16(1) + le16(1) + le32(44100) + le32(88200) + le16(2) + le16(16);
  const std::string data = samples(4410);
  const std::string body = "WAVEfmt " + le32(16) + fmt + lead.id + le32(lead.claimed) + lead.body +
                           "data" + le32(uint32_t(data.size())) + data + after;
  return "RIFF" + le32(uint32_t(body.size())) + body;
}

std::string aiff_with(const Lead& lead) {
  const std::string rate = std::string("\x40\x0e\xac\x44", 4) + std::string(6, '\0');
  std::string data;
  for (char c : samples(4410)) data += c;  // byte order does not matter to the check
  const std::string body = "AIFFCOMM" + be32(18) + be16(1) + be32(4410) + be16(16) + rate +
                           lead.id + be32(lead.claimed) + lead.body + "SSND" +
                           be32(uint32_t(data.size() + 8)) + be32(0) + be32(0) + data;
  return "FORM" + be32(uint32_t(body.size())) + body;
}

std::string memory_cap() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return "";
#else
  return "ulimit -v 4000000; ";
#endif
}

const std::string INFO_LIST = "INFOINAM" + le32(6) + std::string("Seed\0\0", 6);
// Its last item claims more than the LIST holds.
const std::string OVERLONG_ITEM = INFO_LIST + "IART" + le32(0xFFFFFFFFu) + "Fuzz";
const std::string OVERLONG_ITEM_LIST =
    "LIST" + le32(uint32_t(OVERLONG_ITEM.size())) + OVERLONG_ITEM;
const Lead JUNK{"JUNK", 4, "junk"};

struct HostileCase {
  const char* name;
  std::string input;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileLeadingChunk : public ToolTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileLeadingChunk, IsRefusedNamedAndThroughAPipe) {
  write_file(path("in.wav"), GetParam().input);
  for (const char* how : {"cat in.wav | ", "< /dev/null "}) {
    SCOPED_TRACE(how);
    const bool piped = how[0] == 'c';
    const ToolResult result =
        run_shell(memory_cap() + how + tool() + " encode " + (piped ? "-" : "in.wav") + " out.qrt");
    expect_not_audio(result, piped ? "standard input" : "in.wav");
    EXPECT_EQ(listing(), std::vector<std::string>{"in.wav"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileLeadingChunk,
    ::testing::Values(
        // The fuzz finding: tags claiming nearly 4 GiB.
        HostileCase{"TagsClaimingGigabytes", wave_with({"LIST", 0xFFFFFFE8u, INFO_LIST})},
        HostileCase{"ChunkJustOverTheBound",
                    wave_with({"bext", (16u << 20) + 2, std::string(64, '\0')})},
        HostileCase{"TagsLongerThanTheInput", wave_with({"LIST", 1u << 20, INFO_LIST})},
        HostileCase{"TagItemPastItsList",
                    wave_with({"LIST", uint32_t(OVERLONG_ITEM.size()), OVERLONG_ITEM})},
        HostileCase{"TagItemJustPastItsList", wave_with({"LIST", uint32_t(INFO_LIST.size()) - 1,
                                                         INFO_LIST + std::string(1, '\0')})},
        HostileCase{"AiffCommentClaimingGigabytes", aiff_with({"ANNO", 0xFFFFFFF0u, "a comment"})},
        HostileCase{"AiffCommentLongerThanTheInput", aiff_with({"ANNO", 1u << 20, "a comment"})}),
    [](const auto& info) { return std::string(info.param.name); });

// After the audio libsndfile reads tags only where it can seek: there tags it
// would loop on are refused, through a pipe they are never looked at. Tags
// cut off by the end of the file cost the tags (see below). Bytes appended
// after the last chunk (an old-style tag) are no chunk and are read past.
TEST_F(ToolTest, ChunksAfterTheAudioAreCheckedInAFile) {
  struct TrailCase {
    const char* name;
    std::string after;
    int named_exit_code;
  };
  for (const TrailCase& c :
       {TrailCase{"tag item past its list", OVERLONG_ITEM_LIST, 4},
        TrailCase{"tags past the file", "LIST" + le32(1000) + INFO_LIST, 0},
        TrailCase{"tags", "LIST" + le32(uint32_t(INFO_LIST.size())) + INFO_LIST, 0},
        TrailCase{"appended old-style tag", "TAG" + std::string(125, 'x'), 0}}) {
    SCOPED_TRACE(c.name);
    write_file(path("in.wav"), wave_with(JUNK, c.after));
    const ToolResult named =
        run_shell(memory_cap() + "timeout 20 " + tool() + " encode -q -f in.wav named.qrt");
    EXPECT_EQ(named.exit_code, c.named_exit_code) << named.errors;
    const ToolResult piped =
        run_shell(memory_cap() + "cat in.wav | timeout 20 " + tool() + " encode -q -f - piped.qrt");
    EXPECT_EQ(piped.exit_code, 0) << piped.errors;
  }
}

// A file whose audio is whole and whose tags after it are cut off: the audio
// is coded as if the tags were not there, and their loss is told.
TEST_F(ToolTest, TagsCutOffAfterTheAudioLoseTheTagsOnly) {
  const std::string tags = "LIST" + le32(uint32_t(INFO_LIST.size())) + INFO_LIST;
  write_file(path("plain.wav"), wave_with(JUNK));
  ASSERT_EQ(run("encode -q plain.wav plain.qrt").exit_code, 0);
  for (const size_t cut : {size_t(8), size_t(10), tags.size() - 1}) {
    SCOPED_TRACE(cut);
    write_file(path("cut.wav"), wave_with(JUNK, tags.substr(0, cut)));
    const ToolResult coded = run("encode -f cut.wav cut.qrt");
    EXPECT_EQ(coded.exit_code, 0);
    EXPECT_EQ(first_line(coded.errors),
              "quartet: cut.wav: note: the tags after the audio are cut off and lost\n");
    EXPECT_EQ(read_file(path("cut.qrt")), read_file(path("plain.qrt")));
  }
}

// libsndfile skips an INFO item longer than it reads, and the items after it;
// the loss is told.
TEST_F(ToolTest, TagsLongerThanLibsndfileReadsAreNoted) {
  for (const size_t length : {size_t(2046), size_t(2047), size_t(5000)}) {
    SCOPED_TRACE(length);
    const std::string artist(length, 'a');
    const std::string info = "INFOIART" + le32(uint32_t(length)) + artist +
                             std::string(length & 1, '\0') + "INAM" + le32(4) + "Song";
    write_file(path("long.wav"), wave_with(JUNK, "LIST" + le32(uint32_t(info.size())) + info));
    const ToolResult coded = run("encode -f long.wav long.qrt");
    ASSERT_EQ(coded.exit_code, 0) << coded.errors;
    ASSERT_EQ(run("info long.qrt > info.txt").exit_code, 0);
    const std::string shown = read_file(path("info.txt"));
    const bool kept = length <= 2046;
    EXPECT_EQ(shown.find("    title:       Song\n") != std::string::npos, kept) << shown;
    EXPECT_EQ(shown.find("    artist:      " + artist + "\n") != std::string::npos, kept);
    EXPECT_EQ(coded.errors.find("quartet: long.wav: note: tags longer than libsndfile reads (2046 "
                                "bytes) are lost, and those after them in their list: artist\n") !=
                  std::string::npos,
              !kept)
        << coded.errors;
  }
}

// A chunk larger than a pipe shows before the audio is still read.
TEST_F(ToolTest, LargeChunkBeforeTheAudioIsReadNamedAndThroughAPipe) {
  for (const auto& [name, input] :
       {std::pair{"in.wav", wave_with({"JUNK", 200000, std::string(200000, '\0')})},
        std::pair{"in.aiff", aiff_with({"APPL", 200000, std::string(200000, 'x')})}}) {
    SCOPED_TRACE(name);
    write_file(path(name), input);
    EXPECT_EQ(run_shell(memory_cap() + "cat " + name + " | " + tool() + " encode -q -f - piped.qrt")
                  .exit_code,
              0);
    EXPECT_EQ(run(std::string("encode -q -f ") + name + " named.qrt").exit_code, 0);
    EXPECT_EQ(read_file(path("piped.qrt")), read_file(path("named.qrt")));
  }
}

}  // namespace
}  // namespace quartet::test
