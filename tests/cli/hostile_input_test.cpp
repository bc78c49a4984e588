// Inputs on which libsndfile would loop forever, kept from fuzzing: each is
// refused at once, whether it arrives through a pipe or as a named file. The
// first byte of each kept input says how it arrived (bit 0: through a pipe);
// the rest is the input.
#include <string>

#include "cli_fixture.h"

namespace quartet::test {
namespace {

// A kept input of the audio input fuzz target.
struct HostileCase {
  const char* name;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileInput : public ToolTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileInput, IsRefusedWithoutHanging) {
  const std::string kept = read_file(std::string(QUARTET_AUDIO_CORPUS "/") + GetParam().name);
  ASSERT_GT(kept.size(), 1u);
  write_file(path("in.bin"), kept.substr(1));
  const bool piped = kept[0] & 1;
  // A watchdog: a hang fails the case instead of stalling the suite.
  const ToolResult result =
      run_shell(piped ? "cat in.bin | timeout 20 " + tool() + " encode - out.qrt"
                      : "timeout 20 " + tool() + " encode in.bin out.qrt");
  expect_not_audio(result, piped ? "standard input" : "in.bin");
  EXPECT_EQ(listing(), std::vector<std::string>{"in.bin"});
}

INSTANTIATE_TEST_SUITE_P(
    Kept, HostileInput,
    ::testing::Values(HostileCase{"regression-timeout-020f7731f5846d17dcd4f56ddb85179411f9cfef"},
                      HostileCase{"regression-timeout-0485a0aa6b82e5feba51515eef1fbc2124df8e9f"},
                      HostileCase{"regression-timeout-149a8bd299bfbe02b09f1041f4b25e2b27819bfc"},
                      HostileCase{"regression-timeout-4a9a1c6180b972dcd7ed60f5183df1124d365e63"},
                      HostileCase{"regression-timeout-686ae39679be1e8d95dee330deb91509a535cf5c"},
                      HostileCase{"regression-timeout-7db64e9d31e54c74e14e2fa1d56ae9e95247af4c"},
                      HostileCase{"regression-timeout-a8267b269938c54b8a797ca4a349d727036fd3d8"},
                      HostileCase{"regression-timeout-c34885c19d81ab6adf1fdf2aaaec07bab1156294"},
                      HostileCase{"regression-timeout-c8dd0b149bb8581e68051f9a2171f8051b61152f"},
                      HostileCase{"regression-timeout-ca58790bb429c60a932f11d8c9d707ed7a25db95"},
                      HostileCase{"regression-timeout-efcfdd776d5d1544f68a37093cc04fc624fca305"},
                      // Tags whose items claim more than the tags hold.
                      HostileCase{"regression-timeout-b17c51328f21ccf71f0944e02fa57c425e04bdf9"},
                      HostileCase{"regression-timeout-0bf780db6366d581b98ab5434f06bd8b3963b350"}),
    [](const auto& info) {
      const std::string name = info.param.name;
      return name.substr(name.rfind('-') + 1, 12);
    });

}  // namespace
}  // namespace quartet::test
