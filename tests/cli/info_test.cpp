// What `info` says about a file, as text and as JSON, and the summary lines of
// tiny and empty files.
#include "cli_fixture.h"

namespace quartet::test {
namespace {

// One sample checks the singular "1 sample"; no samples at all must still encode and decode with
// exit code 0.
TEST_F(ToolTest, TinyAndEmptyFilesReadNaturally) {
  write_audio_file(path("one.wav"), music_like(1, 1, 44100));
  write_audio_file(path("empty.wav"), music_like(0, 2, 44100));
  ASSERT_EQ(run("encode -q one.wav one.qrt").exit_code, 0);
  ASSERT_EQ(run("info one.qrt > one.txt").exit_code, 0);
  EXPECT_NE(read_file(path("one.txt")).find("duration:    0:00.000 (1 sample)\n"),
            std::string::npos)
      << read_file(path("one.txt"));

  const ToolResult empty = run("encode empty.wav empty.qrt");
  ASSERT_EQ(empty.exit_code, 0);
  // The last word is taken from the output itself, so everything except that word is fixed by this
  // comparison. Without any space, rfind gives npos, adding 1 wraps to 0, and the comparison still
  // fails.
  EXPECT_EQ(empty.errors, "quartet: encoded empty.wav -> empty.qrt: 0:00.000, 132 kbit/s, " +
                              empty.errors.substr(empty.errors.rfind(' ') + 1));
  EXPECT_EQ(empty.errors.find("real time"), std::string::npos) << empty.errors;
  EXPECT_EQ(run("decode empty.qrt empty-out.wav").errors,
            "quartet: decoded empty.qrt -> empty-out.wav: 0:00.000, 132 kbit/s, stereo\n");
}

// The whole line is compared, so a new, renamed or reordered field needs a change here. The 32
// frames follow from the length: 31 * 1024 - 2189 = 29555 samples would be too few for 30000, and
// 32 * 1024 - 2189 = 30579 are enough.
TEST_F(ToolTest, InfoAsJson) {
  write_audio_file(path("in.wav"), music_like(30000, 1, 44100));
  ASSERT_EQ(run("encode -q -b 66 in.wav a.qrt").exit_code, 0);
  ASSERT_EQ(run("info --json a.qrt > a.json").exit_code, 0);
  EXPECT_EQ(
      read_file(path("a.json")),
      "{\"file\": \"a.qrt\", \"version\": 1, \"channels\": 1, \"stereo_mode\": null, "
      "\"bitrate_kbps\": 66, "
      "\"frame_bytes\": 192, \"frames_declared\": 32, \"frames_present\": 32, "
      "\"last_frame_cut_short\": false, "
      "\"samples_declared\": 30000, \"samples_present\": 30000, \"sample_rate\": 44100, "
      "\"delay_samples\": 2189, \"complete\": true, \"checksums\": \"present\", \"tags\": {}, "
      "\"tags_damaged\": false}\n");

  // Cut inside its fifth frame, read from a pipe.
  write_file(path("cut.qrt"), read_file(path("a.qrt")).substr(0, 88 + 4 * 192 + 10));
  ASSERT_EQ(run_shell("cat cut.qrt | " + tool() + " info --json - > cut.json").exit_code, 0);
  // The cut frame counts as present, in frames and in samples alike: 5 * 1024 - 2189 = 2931. The
  // checksums stand after the frames, so the cut takes them away and they are reported as "none",
  // while the declared values still come from the header.
  EXPECT_EQ(
      read_file(path("cut.json")),
      "{\"file\": \"-\", \"version\": 1, \"channels\": 1, \"stereo_mode\": null, \"bitrate_kbps\": "
      "66, "
      "\"frame_bytes\": 192, \"frames_declared\": 32, \"frames_present\": 5, "
      "\"last_frame_cut_short\": true, "
      "\"samples_declared\": 30000, \"samples_present\": 2931, \"sample_rate\": 44100, "
      "\"delay_samples\": 2189, \"complete\": false, \"checksums\": \"none\", \"tags\": {}, "
      "\"tags_damaged\": false}\n");
}

}  // namespace
}  // namespace quartet::test
