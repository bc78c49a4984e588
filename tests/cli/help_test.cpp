// The tool teaches its use: an overview when called with nothing or `help`,
// each command's options, examples and exit codes, and parser complaints that
// say where to look.
#include "cli_fixture.h"

namespace quartet::test {
namespace {

// One command line and what it must give. The pieces in says are searched in order, so the text
// between them may change freely without touching the cases.
struct HelpCase {
  const char* args;
  int exit_code;
  bool on_stdout;                 // else on standard error
  std::vector<std::string> says;  // pieces of the text, in order
};

// GoogleTest finds this overload by its parameter type and uses it to name the failing case. The
// quotes keep the case with no arguments visible, as ''.
void PrintTo(const HelpCase& c, std::ostream* out) { *out << "'" << c.args << "'"; }

class Help : public ToolTest, public ::testing::WithParamInterface<HelpCase> {};

// Standard output goes to a file through the shell, while the run itself hands back standard
// error, so both streams can be checked apart.
TEST_P(Help, SaysWhatItShould) {
  const HelpCase c = GetParam();
  const ToolResult result = run(std::string(c.args) + " > out.txt");
  EXPECT_EQ(result.exit_code, c.exit_code);
  const std::string text = c.on_stdout ? read_file(path("out.txt")) : result.errors;
  // The stream that should not carry the text must stay empty: help asked for leaves standard
  // error clean, and a complaint puts nothing on standard output.
  EXPECT_EQ(c.on_stdout ? result.errors : read_file(path("out.txt")), "");
  size_t at = 0;
  // Each search starts where the last piece ended, so a piece that stands only before its
  // predecessor counts as missing. The assertion ends the test at the first gap, before npos could
  // be used as an offset.
  for (const std::string& piece : c.says) {
    const size_t found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos)
        << "'" << piece << "' missing after offset " << at << " in:\n"
        << text;
    at = found + piece.size();
  }
}

// Must stay above CASES, which copies it: objects in one source file are initialised in the order
// they are defined.
const std::vector<std::string> OVERVIEW = {
    "Usage:",       "quartet encode", "quartet decode",
    "quartet test", "quartet info",   "quartet help [COMMAND]",
    "Examples:",    "Exit codes:",    "8  damaged input"};

// The command's name with a space after it is looked for past "Examples:", so the usage line
// cannot stand in for a real example.
std::vector<std::string> command_help(const std::string& name, const std::string& option) {
  return {"Usage: quartet " + name + " [OPTIONS]",
          option,
          "Examples:",
          "quartet " + name + " ",
          "Exit codes:",
          "6  output exists"};
}

const HelpCase CASES[] = {
    {"", 2, false, OVERVIEW},
    {"help", 0, true, OVERVIEW},
    {"--help", 0, true, OVERVIEW},
    {"help encode", 0, true, command_help("encode", "--bitrate KBPS")},
    {"encode --help", 0, true, command_help("encode", "--tag NAME=VALUE")},
    {"help decode", 0, true, command_help("decode", "--strict")},
    {"help test", 0, true, command_help("test", "--jobs N")},
    {"info -h", 0, true, command_help("info", "--json")},
    {"bogus",
     2,
     false,
     {"quartet: unknown command 'bogus'; the commands are encode, decode, test, info and help\n"}},
    {"help bogus", 2, false, {"quartet: unknown command 'bogus'"}},
    // An unknown option in the tool's words: the first one, without its value.
    {"encode --bogus in.wav",
     2,
     false,
     {"quartet: encode: unknown option '--bogus' (see 'quartet help encode')\n"}},
    {"decode --bogus=3 --other in.qrt",
     2,
     false,
     {"quartet: decode: unknown option '--bogus' (see 'quartet help decode')\n"}},
    {"test in.qrt -z",
     2,
     false,
     {"quartet: test: unknown option '-z' (see 'quartet help test')\n"}},
    {"decode -j 0 in.qrt", 2, false, {"quartet: decode: --jobs: Value 0 not in range 1 to 64\n"}},
    {"encode", 2, false, {"quartet: encode: no input file given (see 'quartet help encode')\n"}},
    {"test -q", 2, false, {"quartet: test: no input file given (see 'quartet help test')\n"}},
    {"encode -o one.qrt a.wav b.wav",
     2,
     false,
     {"quartet: encode: -o names one output; give one input, or none and let each input name its "
      "own\n"}},
    {"test - -", 2, false, {"quartet: test: standard input can be read only once\n"}},
    {"encode -q -v a.wav",
     2,
     false,
     {"quartet: encode: -q and -v ask for the opposite; give one\n"}},
    {"encode --tag novalue a.wav", 2, false, {"quartet: invalid tag 'novalue'; give NAME=VALUE\n"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Help, ::testing::ValuesIn(CASES));

// The cases above only look for a piece and would let further lines pass. Here the whole of
// standard error is compared, with an option that takes a value standing before the unknown one.
TEST_F(ToolTest, AnUnknownOptionIsOneLine) {
  const ToolResult result = run("encode in.wav --title x --bogus");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.errors,
            "quartet: encode: unknown option '--bogus' (see 'quartet help encode')\n");
}

}  // namespace
}  // namespace quartet::test
