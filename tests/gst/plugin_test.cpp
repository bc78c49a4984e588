// The plug-in's elements: caps, files byte-identical to the tool's, exact and
// aligned decoding, seeking, damaged files, draining at the end of a stream.
#include <gst/check/gstharness.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "gst_fixture.h"
#include "quartet.h"

namespace quartet::test {
namespace {

// Rounded down to whole buffers of make_wav(), so the file has exactly this length: 63 buffers of
// 700 are 44100 frames.
constexpr int SOURCE_FRAMES = 44100 / 700 * 700;  // about a second

// The chunk of checksums after the frames: its header, 16 bytes, 4 per group of 43 frames.
size_t checksum_chunk_bytes(size_t frames) { return 8 + 16 + 4 * ((frames + 42) / 43); }

// The result goes through a shell, so arguments with spaces or parentheses need quotes from the
// caller.
std::string tool(const std::string& arguments) {
  return std::string(QUARTET_CLI_PATH) + " " + arguments;
}

// --- caps negotiation --------------------------------------------------------

struct CapsCase {
  // Written as in a launch description; an empty string tests the element's defaults.
  const char* properties;
  int channels;
  // In bit/s as the caps give it, while the element's property is in kbit/s: bitrate=94 is
  // expected as 94000.
  int bitrate;
  const char* stereo_mode;
};

class EncoderCaps : public ::testing::TestWithParam<CapsCase> {};

// Pushes a single frame of input through the encoder and checks the size of the coded frame and
// the caps that went downstream with it.
TEST_P(EncoderCaps, NameRateModeAndChannels) {
  const CapsCase& c = GetParam();
  GstHarness* h = gst_harness_new_parse((std::string("quartetenc ") + c.properties).c_str());
  gst_harness_set_src_caps_str(h,
                               ("audio/x-raw,format=S16LE,rate=44100,layout=interleaved,channels=" +
                                std::to_string(c.channels))
                                   .c_str());
  // QUARTET_FRAME_SAMPLES counts samples per channel, and each takes 2 bytes in S16LE.
  GstBuffer* in = gst_harness_create_buffer(h, size_t(c.channels) * QUARTET_FRAME_SAMPLES * 2);
  ASSERT_EQ(gst_harness_push(h, in), GST_FLOW_OK);
  // Waits for output and gives null if none comes, so an encoder that held the first frame back
  // would fail at the next line.
  GstBuffer* out = gst_harness_pull(h);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(gst_buffer_get_size(out), size_t(quartet_frame_bytes_of_kbps(c.bitrate / 1000)));
  gst_buffer_unref(out);
  GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
  ASSERT_NE(caps, nullptr);
  // The structure belongs to the caps, which are therefore released after the last read, the
  // string comparison included.
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  int value = 0;
  EXPECT_TRUE(gst_structure_has_name(s, "audio/x-quartet"));
  // `value` is reused, so the result of the lookup is tested first: a missing field would leave
  // the number of an earlier one.
  EXPECT_TRUE(gst_structure_get_int(s, "channels", &value) && value == c.channels);
  EXPECT_TRUE(gst_structure_get_int(s, "bitrate", &value) && value == c.bitrate);
  EXPECT_TRUE(gst_structure_get_int(s, "rate", &value) && value == 44100);
  EXPECT_STREQ(gst_structure_get_string(s, "stereo-mode"), c.stereo_mode);
  gst_caps_unref(caps);
  gst_harness_teardown(h);
}

// The last two cases show that a mono stream is announced as separate, whether the property says
// so or is left at its default.
INSTANTIATE_TEST_SUITE_P(
    Properties, EncoderCaps,
    ::testing::Values(CapsCase{"", 2, 132000, "joint"} /* the perceptual encoder's choice */,
                      CapsCase{"bitrate=94 encoder=reference", 2, 94000, "joint"},
                      CapsCase{"bitrate=352 stereo=joint", 2, 352000, "joint"},
                      CapsCase{"bitrate=33 stereo=separate", 1, 33000, "separate"},
                      CapsCase{"bitrate=188 encoder=reference", 1, 188000, "separate"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Each refused caps string has one thing wrong. The "rate" in the remarks beside them is the
// bitrate; the sample rate is present in all three.
TEST(DecoderCaps, RefusesIncompleteOrForeignStreams) {
  const char* refused[] = {
      "audio/x-quartet,rate=44100,channels=2,stereo-mode=joint",                 // no rate
      "audio/x-quartet,rate=44100,channels=2,bitrate=187000,stereo-mode=joint",  // not a rate
      "audio/x-quartet,rate=44100,channels=2,bitrate=132000,stereo-mode=both",
  };
  for (const char* caps : refused) {
    GstHarness* h = gst_harness_new("quartetdec");
    gst_harness_set_src_caps_str(h, caps);
    // 384 bytes are a whole frame at 132 kbit/s, so in the last case, with its unknown stereo
    // mode, the buffer's size gives no ground for refusal.
    GstBuffer* in = gst_harness_create_buffer(h, 384);
    EXPECT_NE(gst_harness_push(h, in), GST_FLOW_OK) << caps;
    gst_harness_teardown(h);
  }
  // The counterpart with complete caps: a buffer of the same size passes, which ties the refusals
  // above to the caps rather than to the zeroed or arbitrary content of the buffer.
  GstHarness* h = gst_harness_new("quartetdec");
  gst_harness_set_src_caps_str(
      h, "audio/x-quartet,rate=44100,channels=1,bitrate=132000,stereo-mode=separate");
  ASSERT_EQ(gst_harness_push(h, gst_harness_create_buffer(h, 384)), GST_FLOW_OK);
  GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  int channels = 0;
  EXPECT_STREQ(gst_structure_get_string(s, "format"), "S16LE");
  EXPECT_TRUE(gst_structure_get_int(s, "channels", &channels) && channels == 1);
  gst_caps_unref(caps);
  gst_harness_teardown(h);
}

// Apart from the rate, the caps are ones the encoder takes, so the refusal shows that it does not
// resample by itself.
TEST(EncoderCaps, RefusesOtherSampleRates) {
  GstHarness* h = gst_harness_new("quartetenc");
  gst_harness_set_src_caps_str(h,
                               "audio/x-raw,format=S16LE,rate=48000,layout=interleaved,channels=2");
  EXPECT_NE(gst_harness_push(h, gst_harness_create_buffer(h, 4096)), GST_FLOW_OK);
  gst_harness_teardown(h);
}

// --- round trips -------------------------------------------------------------

struct TripCase {
  // Becomes part of the test's name, so it is limited to letters, digits and underscores.
  const char* name;
  int channels;
  int kbps;
  // Goes unchanged into both the element's property and the tool's option, as `encoder` does, so a
  // word has to be known to both.
  const char* stereo;
  const char* encoder;
};

// GstTest already derives from testing::Test, so the parameter comes from the bare interface;
// TestWithParam would bring in that base a second time.
class RoundTrip : public GstTest, public ::testing::WithParamInterface<TripCase> {};

// Codes one WAV with the plug-in and with the tool and compares the files byte for byte. The
// tool's decode then serves as the expected PCM for two paths: the plug-in's file decoded, and the
// encoder linked straight to the decoder.
TEST_P(RoundTrip, FileIsTheToolsAndDecodesExactlyAndAligned) {
  const TripCase& c = GetParam();
  make_wav("in.wav", c.channels, SOURCE_FRAMES);
  const std::string kbps = std::to_string(c.kbps);
  ASSERT_EQ(
      run_pipeline("filesrc location=" + path("in.wav") +
                   " ! wavparse ! quartetenc bitrate=" + kbps + " stereo=" + c.stereo +
                   " encoder=" + c.encoder + " ! quartetmux ! filesink location=" + path("gst.qrt"))
          .error,
      "");
  ASSERT_EQ(run_command(tool("encode -q -b " + kbps + " --stereo " + c.stereo + " --encoder " +
                             c.encoder + " " + path("in.wav") + " " + path("tool.qrt"))),
            0);
  const std::string coded = read_file(path("gst.qrt"));
  EXPECT_EQ(coded, read_file(path("tool.qrt")));
  const size_t frames = quartet_frames_for_samples(SOURCE_FRAMES);
  // The first frame starts at byte 88 in a file without tags, and the checksum chunk follows the
  // last frame, so the sum accounts for the whole file.
  EXPECT_EQ(coded.size(), 88 + frames * size_t(quartet_frame_bytes_of_kbps(c.kbps)) +
                              checksum_chunk_bytes(frames));

  // The tool's decoder output is aligned with the source and of its length.
  ASSERT_EQ(run_command(tool("decode -q " + path("tool.qrt") + " " + path("tool.wav"))), 0);
  Pcm expected, from_file, direct;
  // The tool's WAV is read by the same collector as the decoders' output, so both sides arrive as
  // interleaved samples. With sync=false the sink does not wait for the clock, and a second of
  // audio takes less than a second to test.
  ASSERT_EQ(collect_pcm("filesrc location=" + path("tool.wav") +
                            " ! wavparse ! appsink name=out sync=false",
                        expected)
                .error,
            "");
  ASSERT_EQ(expected.frames(), size_t(SOURCE_FRAMES));
  ASSERT_EQ(collect_pcm("filesrc location=" + path("gst.qrt") +
                            " ! quartetdemux ! quartetdec ! appsink name=out sync=false",
                        from_file)
                .error,
            "");
  EXPECT_EQ(from_file.first_pts, 0u);
  EXPECT_EQ(from_file.channels, c.channels);
  // Compared inside EXPECT_TRUE so that a mismatch prints the frame count instead of two vectors
  // of samples.
  EXPECT_TRUE(from_file.samples == expected.samples) << from_file.frames() << " frames";
  // Without the file: the encoder's own clipping brings the same out, and its
  // drain the end of the stream.
  ASSERT_EQ(collect_pcm("filesrc location=" + path("in.wav") +
                            " ! wavparse ! quartetenc bitrate=" + kbps + " stereo=" + c.stereo +
                            " encoder=" + c.encoder + " ! quartetdec ! appsink name=out sync=false",
                        direct)
                .error,
            "");
  EXPECT_TRUE(direct.samples == expected.samples) << direct.frames() << " frames";
}

// The rows cover both encoders, one and two channels, and the automatic, joint and separate
// settings, at bitrates from 33 to 352 kbit/s.
INSTANTIATE_TEST_SUITE_P(Streams, RoundTrip,
                         ::testing::Values(TripCase{"stereo_default", 2, 132, "auto", "perceptual"},
                                           TripCase{"joint_reference", 2, 94, "joint", "reference"},
                                           TripCase{"separate_352", 2, 352, "separate",
                                                    "reference"},
                                           TripCase{"mono", 1, 33, "auto", "perceptual"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- files -------------------------------------------------------------------

class GstFile : public GstTest {
 protected:
  // The base class has to run first, as it creates the directory the files go into. A fatal
  // failure here keeps the test's body from running, so the tests can rely on a.qrt and `whole_`.
  void SetUp() override {
    GstTest::SetUp();
    // Two seconds, 88200 frames, leave room for seeks well past the middle.
    make_wav("in.wav", 2, 2 * SOURCE_FRAMES);
    ASSERT_EQ(run_command(tool("encode -q " + path("in.wav") + " " + path("a.qrt"))), 0);
    ASSERT_EQ(collect_pcm(decode_pipeline("a.qrt"), whole_).error, "");
    ASSERT_EQ(whole_.frames(), size_t(2 * SOURCE_FRAMES));
  }
  std::string decode_pipeline(const std::string& name) const {
    return "filesrc location=" + path(name) +
           " ! quartetdemux ! quartetdec ! appsink name=out sync=false";
  }
  // The undamaged decode from the start that the tests compare with. It is interleaved stereo, so
  // frame n begins at index 2 * n.
  Pcm whole_;
};

TEST_F(GstFile, SeekingLandsOnTheSampleAndDecodesAsWithoutSeeking) {
  // Sample 1 lies at 22675.7 ns. Rounded up, the time is 22676 ns and falls on it; rounded down it
  // would still belong to sample 0.
  for (int target : {0, 1, 1000, 2189, 44100, 70000}) {
    // The first time that falls on the sample.
    const GstClockTime time = gst_util_uint64_scale_int_ceil(target, GST_SECOND, 44100);
    Pcm pcm;
    ASSERT_EQ(collect_pcm(decode_pipeline("a.qrt"), pcm, time).error, "");
    EXPECT_EQ(pcm.first_pts, time) << target;
    // For a target of 70000, 18200 frames are left. This has to stop the test on failure, because
    // the comparison below runs for the length of `pcm` and could pass the end of `whole_`.
    ASSERT_EQ(pcm.frames(), size_t(2 * SOURCE_FRAMES - target)) << target;
    // The frames ahead of the target refill the decoder: the audio is that of a
    // decode from the start.
    EXPECT_TRUE(
        std::equal(pcm.samples.begin(), pcm.samples.end(), whole_.samples.begin() + 2 * target))
        << target;
  }
}

// quartetdec decodes precisely, as the tool does; reference=true gives the
// exported functions' PCM, as `quartet decode --reference` does.
TEST_F(GstFile, ReferenceDecodingIsTheTools) {
  Pcm reference, tool_precise, tool_reference;
  ASSERT_EQ(collect_pcm("filesrc location=" + path("a.qrt") +
                            " ! quartetdemux ! quartetdec reference=true ! appsink name=out "
                            "sync=false",
                        reference)
                .error,
            "");
  ASSERT_EQ(run_command(tool("decode -q " + path("a.qrt") + " " + path("precise.wav"))), 0);
  ASSERT_EQ(
      run_command(tool("decode -q --reference " + path("a.qrt") + " " + path("reference.wav"))), 0);
  // Both WAVs of the tool are read back by one loop, each into the Pcm that its name is paired
  // with.
  for (auto [name, pcm] :
       {std::pair{"precise.wav", &tool_precise}, std::pair{"reference.wav", &tool_reference}}) {
    ASSERT_EQ(
        collect_pcm("filesrc location=" + path(name) + " ! wavparse ! appsink name=out sync=false",
                    *pcm)
            .error,
        "");
  }
  EXPECT_TRUE(whole_.samples == tool_precise.samples);
  EXPECT_TRUE(reference.samples == tool_reference.samples);
  // They differ where the exports merge in fixed point, which the tool shows.
  EXPECT_EQ(reference.samples == whole_.samples, tool_reference.samples == tool_precise.samples);
}

TEST_F(GstFile, SeekWithAStopNearTheStartEndsThere) {
  // The stop is at half a second, frame 22050. From 441, which is 10 ms, 21609 frames are
  // expected, with one more or less allowed.
  for (int start : {0, 441}) {
    const GstClockTime time = gst_util_uint64_scale_int_ceil(start, GST_SECOND, 44100);
    Pcm pcm;
    ASSERT_EQ(collect_pcm(decode_pipeline("a.qrt"), pcm, time, GST_SECOND / 2).error, "");
    // (The sample at the stop itself may come along: the timestamps are rounded down.)
    ASSERT_NEAR(double(pcm.frames()), 22050 - start, 1.0) << start;
    EXPECT_TRUE(
        std::equal(pcm.samples.begin(), pcm.samples.end(), whole_.samples.begin() + 2 * start))
        << start;
  }
}

// The encoder's frames lie on its input's timeline: after a seek, after the
// end and a seek back to the start, and for a source that does not start at zero.
TEST_F(GstFile, EncodedStreamFollowsTheInputsTimeline) {
  // No muxer or demuxer lies between the two, so the timestamps that arrive are those the encoder
  // and decoder passed on.
  const std::string coder = " ! quartetenc ! quartetdec ! appsink name=out sync=false";
  const std::string wav = "filesrc location=" + path("in.wav") + " ! wavparse";
  Pcm whole;
  ASSERT_EQ(collect_pcm(wav + coder, whole).error, "");
  ASSERT_EQ(whole.frames(), size_t(2 * SOURCE_FRAMES));
  for (int target : {22050, 44100}) {
    // Both targets fall on whole nanoseconds, 0.5 s and 1 s, so no rounding up is needed here.
    const GstClockTime time = gst_util_uint64_scale_int(target, GST_SECOND, 44100);
    Pcm pcm;
    ASSERT_EQ(collect_pcm(wav + coder, pcm, time).error, "");
    EXPECT_EQ(pcm.first_pts, time) << target;
    // Place and length are checked but not the samples, unlike in the decoder's seek test: here
    // the audio is coded anew from the target on.
    EXPECT_EQ(pcm.frames(), size_t(2 * SOURCE_FRAMES - target)) << target;
  }
  Pcm again;
  ASSERT_EQ(collect_pcm_again(wav + coder, again).error, "");
  EXPECT_EQ(again.first_pts, 0u);
  // The second run has to repeat the first exactly, which fails if the encoder or decoder carries
  // state over from the end of the stream.
  EXPECT_TRUE(again.samples == whole.samples) << again.frames() << " frames";
  Pcm late;
  // The source starts at 5 s, given in nanoseconds, and sends 20 buffers of its default 1024
  // samples.
  ASSERT_EQ(collect_pcm("audiotestsrc timestamp-offset=5000000000 num-buffers=20 ! "
                        "audio/x-raw,format=S16LE,rate=44100,channels=1" +
                            coder,
                        late)
                .error,
            "");
  EXPECT_EQ(late.first_pts, 5 * GST_SECOND);
  // 20480 frames: the output is neither padded to a whole coded frame nor cut at the start.
  EXPECT_EQ(late.frames(), 20u * 1024);
}

TEST_F(GstFile, PlaybinPlaysAndSeeks) {
  const std::string uri = "file://" + path("a.qrt");
  Pcm pcm;
  // Playbin picks the demuxer and decoder by itself, which the explicit pipelines do not test.
  // launch() finds the appsink through the audio-sink property when the lookup by name gives
  // nothing.
  const PipelineResult result = collect_pcm(
      "playbin uri=" + uri + " audio-sink=\"appsink name=out sync=false\" video-sink=fakesink", pcm,
      GST_SECOND / 2);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.warnings, 0);
  EXPECT_NEAR(double(pcm.frames()), 2 * SOURCE_FRAMES - 22050, 1.0);
}

TEST_F(GstFile, DamagedFramesAreConcealedWithWarningsThroughPlaybin) {
  std::string coded = read_file(path("a.qrt"));
  const size_t frame_bytes = 384;
  // Whole frames are overwritten in place, so the later ones keep their offsets: frame 10 starts
  // at 88 + 10 * 384 = 3928.
  for (size_t frame : {10, 11, 40})
    coded.replace(88 + frame * frame_bytes, frame_bytes, frame_bytes, '\xFF');
  // The 192 bytes come off the end of the file, so the checksum chunk goes first and the rest is
  // taken from the last frame.
  coded.resize(coded.size() - frame_bytes / 2);  // and the last frame cut short
  write_file(path("damaged.qrt"), coded);
  Pcm pcm;
  const PipelineResult result =
      collect_pcm("playbin uri=file://" + path("damaged.qrt") +
                      " audio-sink=\"appsink name=out sync=false\" video-sink=fakesink",
                  pcm);
  EXPECT_EQ(result.error, "");
  // Three overwritten frames and one cut short make four; a warning lost, or one repeated for the
  // same frame, would change the count.
  EXPECT_EQ(result.warnings, 4);
  // Concealed frames keep their length, the cut one included, so later audio stays in place. The
  // stretch compared next, frames 25 to 35 of 1024 samples, lies between the damage at 11 and at
  // 40.
  EXPECT_EQ(pcm.frames(), size_t(2 * SOURCE_FRAMES));
  // Far from the damage the audio is the undamaged decode.
  EXPECT_TRUE(std::equal(pcm.samples.begin() + 2 * 25 * 1024, pcm.samples.begin() + 2 * 35 * 1024,
                         whole_.samples.begin() + 2 * 25 * 1024));
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The demuxer checks the frames it read in order; the damage is warned of at
// the end, and again when the stream is played again from the start.
TEST_F(GstFile, FramesFailingTheirChecksumAreWarnedOf) {
  std::string coded = read_file(path("a.qrt"));
  // Frame 50 belongs to the second group, as 50 / 43 is 1, and that group spans frames 43 to 85.
  // Ten bytes are replaced inside the frame, so the file keeps its length and layout.
  coded.replace(88 + 50 * 384 + 100, 10, "0123456789");  // in the group of frames 43-85
  write_file(path("damaged.qrt"), coded);
  const std::string demux = "filesrc location=" + path("damaged.qrt") + " ! quartetdemux ! ";
  // Without a decoder in the pipeline, the warning can be put down to the demuxer's check.
  const PipelineResult once = run_pipeline(demux + "fakesink");
  EXPECT_EQ(once.error, "");
  // The parenthesis at the end is the one note_warning() puts before the details, so the message
  // has to end right after the frame range.
  const std::string warning = "1 group of frames fails its checksum (frames 43-85) (";
  EXPECT_EQ(occurrences(once.warning_texts, warning), 1) << once.warning_texts;
  Pcm pcm;
  const PipelineResult again =
      collect_pcm_again(demux + "quartetdec ! appsink name=out sync=false", pcm);
  EXPECT_EQ(again.error, "");
  // One for each pass: collect_pcm_again() keeps the warnings of both runs in one result.
  EXPECT_EQ(occurrences(again.warning_texts, warning), 2) << again.warning_texts;
  // The intact file as a counterpart: its checksums have to pass without a warning.
  EXPECT_EQ(run_pipeline(decode_pipeline("a.qrt")).warnings, 0);
}

// Files written before the checksums decode as they did.
TEST_F(GstFile, FilesWithoutChecksumsDecodeAlike) {
  std::string coded = read_file(path("a.qrt"));
  const size_t frames = quartet_frames_for_samples(2 * SOURCE_FRAMES);
  // The checksums are the last chunk, so shortening the file removes them and leaves the frames
  // untouched.
  coded.resize(coded.size() - checksum_chunk_bytes(frames));
  // A RIFF size leaves out the 8 bytes of the tag and of the size field itself. It has to be
  // corrected, or the header would promise more than the file holds.
  const uint32_t riff = uint32_t(coded.size() - 8);
  // Stored low byte first at offsets 4 to 7: 0x00012345 becomes 45 23 01 00.
  for (int i = 0; i < 4; ++i) coded[4 + i] = char(riff >> (8 * i));
  write_file(path("stripped.qrt"), coded);
  Pcm stripped;
  const PipelineResult result = collect_pcm(decode_pipeline("stripped.qrt"), stripped);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.warnings, 0);
  EXPECT_TRUE(stripped.samples == whole_.samples);

  // A stored file complements the one stripped above. Its expected PCM is what the tool decodes
  // from it now, not a stored result.
  const std::string old = std::string(QUARTET_TEST_DATA) + "/coded/before_checksums.qrt";
  ASSERT_EQ(run_command(tool("decode -q " + old + " -o " + path("old.wav"))), 0);
  Pcm by_tool, by_gst;
  ASSERT_EQ(collect_pcm(
                "filesrc location=" + path("old.wav") + " ! wavparse ! appsink name=out sync=false",
                by_tool)
                .error,
            "");
  ASSERT_EQ(collect_pcm("filesrc location=" + old +
                            " ! quartetdemux ! quartetdec ! appsink name=out sync=false",
                        by_gst)
                .error,
            "");
  EXPECT_EQ(by_gst.frames(), 44100u);
  EXPECT_TRUE(by_gst.samples == by_tool.samples);
}

TEST_F(GstFile, GarbageAndForeignFilesFailCleanly) {
  std::string coded = read_file(path("a.qrt"));
  // The 88 bytes end where the first frame would begin. Such a file plays as an empty stream: no
  // error and no samples.
  write_file(path("header_only.qrt"), coded.substr(0, 88));
  Pcm pcm;
  EXPECT_EQ(collect_pcm(decode_pipeline("header_only.qrt"), pcm).error, "");
  EXPECT_EQ(pcm.frames(), 0u);
  // Played through playbin, so the content has to fail at finding a type, before a demuxer is
  // chosen by name.
  write_file(path("noise.qrt"), std::string(5000, '\x5A'));
  EXPECT_NE(run_pipeline("playbin uri=file://" + path("noise.qrt") +
                         " audio-sink=fakesink video-sink=fakesink")
                .error,
            "");
  // Byte 60 of the file, 40 bytes into the first chunk's content: the RIFF header takes 12 bytes
  // and the chunk's own header 8.
  coded[20 + 40] = 2;  // a newer version of the file
  write_file(path("newer.qrt"), coded);
  const std::string error = run_pipeline(decode_pipeline("newer.qrt")).error;
  // The number has to appear in the message, so a general failure to read the file does not pass.
  EXPECT_NE(error.find("version 2"), std::string::npos) << error;
}

// --- pushed streams ----------------------------------------------------------

// Streams pushed to the demuxer (through a queue, in small pieces, from an
// appsrc, through decodebin's typefinding, with a header longer than a
// piece) decode as the file read at random does.
TEST_F(GstFile, PushedStreamsDecodeAsPulled) {
  // The long tag makes the header span more than 24 of the 4096-byte blocks used below, so the
  // demuxer has to gather it over many buffers.
  ASSERT_EQ(run_command(tool("encode -q --tag note=" + std::string(100000, 'x') + " " +
                             path("in.wav") + " " + path("tagged.qrt"))),
            0);
  const std::string sink = " ! appsink name=out sync=false";
  // A queue ahead of the demuxer rules out reading at random, so filesrc has to push. Blocks of 7
  // bytes split the header's fields as well, and decodebin adds typefinding on such small pieces.
  const std::string cases[] = {
      "filesrc location=" + path("a.qrt") + " ! queue ! quartetdemux ! quartetdec" + sink,
      "filesrc location=" + path("tagged.qrt") +
          " blocksize=4096 ! queue ! quartetdemux ! quartetdec" + sink,
      "filesrc location=" + path("a.qrt") + " blocksize=7 ! queue ! decodebin" + sink,
      "appsrc name=in ! quartetdemux ! quartetdec" + sink,
      "appsrc name=in ! decodebin" + sink,
  };
  for (const std::string& description : cases) {
    Pcm pcm;
    // Searching backwards from position 0 can match just at the start, so this asks whether the
    // description begins with "appsrc".
    const bool fed = description.rfind("appsrc", 0) == 0;
    // An appsrc has no data of its own and gets a.qrt in pieces of 1000 bytes; the other cases
    // pass an empty Prepare, which collect_pcm() skips.
    const PipelineResult result =
        collect_pcm(description, pcm, GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE,
                    fed ? feed_appsrc(read_file(path("a.qrt")), 1000) : Prepare{});
    EXPECT_EQ(result.error, "") << description;
    EXPECT_EQ(result.warnings, 0) << description << ": " << result.warning_texts;
    EXPECT_EQ(pcm.first_pts, 0u) << description;
    // This holds for tagged.qrt too: it was coded from the same WAV with the same settings, and
    // tags do not touch the audio.
    EXPECT_TRUE(pcm.samples == whole_.samples) << description << ": " << pcm.frames() << " frames";
  }
}

// Pushed from a source that can seek in bytes, a seek in time is one there.
TEST_F(GstFile, PushedFromASeekableSourceSeeksAsPulled) {
  // The queue forces pushing but lets a seek through to filesrc, so the demuxer has to turn the
  // time into a byte position and ask upstream for it.
  const std::string pushed = "filesrc location=" + path("a.qrt") +
                             " ! queue ! quartetdemux ! quartetdec ! appsink name=out sync=false";
  for (int target : {1000, 44100}) {
    const GstClockTime time = gst_util_uint64_scale_int_ceil(target, GST_SECOND, 44100);
    Pcm pcm;
    ASSERT_EQ(collect_pcm(pushed, pcm, time).error, "") << target;
    EXPECT_EQ(pcm.first_pts, time) << target;
    // As in the pulled case, a wrong length has to end the test before the samples are compared.
    ASSERT_EQ(pcm.frames(), size_t(2 * SOURCE_FRAMES - target)) << target;
    EXPECT_TRUE(
        std::equal(pcm.samples.begin(), pcm.samples.end(), whole_.samples.begin() + 2 * target))
        << target;
  }
}

// A seek where upstream cannot seek is refused, and a warning says why.
TEST_F(GstFile, SeekOnAStreamThatCannotSeekSaysWhy) {
  Pcm pcm;
  // The file's bytes are queued before the pipeline is paused, so it can preroll and the refusal
  // concerns the seek alone. The error makes play_to_end() return at once, and the warning is the
  // one seek_paused() took from the bus.
  const PipelineResult result =
      collect_pcm("appsrc name=in ! quartetdemux ! quartetdec ! appsink name=out sync=false", pcm,
                  GST_SECOND / 2, GST_CLOCK_TIME_NONE, feed_appsrc(read_file(path("a.qrt")), 4096));
  EXPECT_EQ(result.error, "seek refused");
  EXPECT_NE(result.warning_texts.find("cannot seek in bytes (a pipe"), std::string::npos)
      << result.warning_texts;
}

// What a pushed stream that is no quartet file, or ends inside its header,
// fails with: the cause, not a missing plug-in.
TEST_F(GstFile, PushedStreamsThatCannotPlayFailWithTheirCause) {
  const std::string coded = read_file(path("a.qrt"));
  // The cuts fall at different depths: 40 bytes end inside the format chunk, and 84 end inside the
  // 8 bytes of the data chunk's header, which is complete at 88.
  const struct {
    std::string bytes;
    const char* cause;
  } cases[] = {
      {std::string(5000, '\x5A'), "not a quartet file"},
      {coded.substr(0, 40), "truncated format chunk"},
      {coded.substr(0, 84), "no data chunk"},
  };
  // In pieces of 16 bytes, the cut headers arrive over several buffers, and the demuxer learns
  // that they are incomplete at the end of the stream.
  for (const auto& c : cases) {
    const std::string error = run_pipeline("appsrc name=in ! quartetdemux ! quartetdec ! fakesink",
                                           feed_appsrc(c.bytes, 16))
                                  .error;
    EXPECT_NE(error.find(c.cause), std::string::npos) << c.cause << ": " << error;
  }
  // A header without frames is an empty stream.
  Pcm pcm;
  EXPECT_EQ(
      collect_pcm("appsrc name=in ! quartetdemux ! quartetdec ! appsink name=out", pcm,
                  GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, feed_appsrc(coded.substr(0, 88), 16))
          .error,
      "");
  EXPECT_EQ(pcm.frames(), 0u);
}

// --- tags --------------------------------------------------------------------

std::string tool_tags(const std::string& file) {
  // The listing runs from the "tags:" heading to the end of the tool's output, heading included.
  // If the tool fails, the text is empty and the callers' searches for a tag fail.
  const std::string listing = file + ".tags";
  run_command(tool("info " + file + " | sed -n '/^  tags:/,$p' > " + listing));
  return read_file(listing);
}

// The application's tags (GstTagSetter) go into the file over upstream's of
// the same name, by the setter's merge mode.
TEST_F(GstTest, ApplicationTagsGoIntoTheFile) {
  make_wav("in.wav", 2, SOURCE_FRAMES);
  // The injected tags stand for upstream's: the title collides with the application's, the artist
  // does not. The muxer is named so that the callback can find it.
  const std::string pipeline =
      "filesrc location=" + path("in.wav") +
      " ! wavparse ! taginject tags=\"title=Upstream,artist=Band\" ! quartetenc ! quartetmux "
      "name=mux ! filesink location=" +
      path("a.qrt");
  // Both rounds write the same file, so each listing has to be read before the next round replaces
  // it.
  for (const GstTagMergeMode mode : {GST_TAG_MERGE_KEEP, GST_TAG_MERGE_KEEP_ALL}) {
    ASSERT_EQ(run_pipeline(pipeline,
                           [mode](GstElement* bin) {
                             GstElement* mux = gst_bin_get_by_name(GST_BIN(bin), "mux");
                             ASSERT_NE(mux, nullptr);
                             // The REPLACE here governs how the tags enter the setter's own list;
                             // how that list meets upstream's is set by the call after it. The
                             // closing null ends the variable arguments.
                             gst_tag_setter_add_tags(
                                 GST_TAG_SETTER(mux), GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, "Mine",
                                 GST_TAG_EXTENDED_COMMENT, "Mood=calm", nullptr);
                             gst_tag_setter_set_tag_merge_mode(GST_TAG_SETTER(mux), mode);
                             gst_object_unref(mux);
                           })
                  .error,
              "");
    const std::string tags = tool_tags(path("a.qrt"));
    // With KEEP, "Mine" wins over "Upstream", while the artist, which the application did not set,
    // still comes through from upstream.
    if (mode == GST_TAG_MERGE_KEEP) {
      EXPECT_NE(tags.find("title:       Mine\n"), std::string::npos) << tags;
      EXPECT_NE(tags.find("artist:      Band\n"), std::string::npos) << tags;
    } else {  // upstream's are left out
      EXPECT_EQ(tags.find("artist:"), std::string::npos) << tags;
    }
    // Expected in both modes, as it comes from the application. An extended comment is split at
    // its equals sign, and the name is listed in lower case.
    EXPECT_NE(tags.find("mood:        calm\n"), std::string::npos) << tags;
  }
}

// A file through demuxer, decoder, encoder and muxer keeps every tag as it
// was: the names and values GStreamer has a tag for, those it has none for,
// and values its tag cannot take.
TEST_F(GstTest, TagsSurviveATranscode) {
  make_wav("in.wav", 2, SOURCE_FRAMES);
  // Some values are awkward on purpose: "twelve" is no number, "someday" no date, and "a=b" holds
  // a second equals sign that must stay in the value.
  const char* tags[] = {
      "title=Tune",
      "artist=The Band",
      "album=Record",
      "date=2021-05-04",
      "tracknumber=3",
      "genre=Jazz",
      "comment=live take",
      "copyright=(c) us",
      "license=CC-BY",
      "software=wavenc",
      "encoder=sox",
      "discnumber=2",
      "albumartist=Many",
      "bpm=120.5",
      "replaygain_track_gain=-6.50 dB",
      "replaygain_track_peak=0.98765432",
      "mood=calm",
      "tracktotal=twelve",
      "date_recorded=someday",
      "note=a=b",
      "language=en",
  };
  std::string arguments = "encode -q";
  for (const char* tag : tags) arguments += std::string(" --tag '") + tag + "'";
  ASSERT_EQ(run_command(tool(arguments + " " + path("in.wav") + " " + path("a.qrt"))), 0);
  ASSERT_EQ(run_pipeline("filesrc location=" + path("a.qrt") +
                         " ! quartetdemux ! quartetdec ! quartetenc ! quartetmux ! filesink "
                         "location=" +
                         path("b.qrt"))
                .error,
            "");
  const std::string before = tool_tags(path("a.qrt")), after = tool_tags(path("b.qrt"));
  // Tags may come out in another order, so the listings are compared as sorted lines. Text after
  // the last newline would be left out; "a\nb\n" gives the two lines a and b.
  auto sorted_lines = [](const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  // The heading and the 21 tags make 22 lines. Checking this first keeps two equally incomplete
  // listings from passing as equal.
  ASSERT_EQ(sorted_lines(before).size(), 1 + std::size(tags)) << before;
  EXPECT_EQ(sorted_lines(after), sorted_lines(before)) << after;
}

// A stream that ends before the muxer learns its format fails instead of
// waiting for it.
TEST_F(GstTest, MuxerFailsOnAnEndWithoutAFormat) {
  // The first source has a format but no data to code, the second has neither, so the muxer meets
  // the end of the stream in both without a coded frame.
  for (const char* source : {"audiotestsrc num-buffers=0 ! audio/x-raw,format=S16LE,rate=44100,"
                             "channels=2 ! quartetenc",
                             "fakesrc num-buffers=0"}) {
    const std::string error =
        run_pipeline(std::string(source) + " ! quartetmux ! filesink location=" + path("a.qrt"))
            .error;
    // The text has to be the muxer's own: a pipeline that hung would end with "timed out" from the
    // bus wait and fail here.
    EXPECT_NE(error.find("format was known"), std::string::npos) << source << ": " << error;
  }
}

}  // namespace
}  // namespace quartet::test
