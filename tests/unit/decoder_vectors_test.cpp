// Streams decoded by an independent decoder: every frame marked ok must come
// out within a couple of LSB, every frame marked rejected must fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kernel_table.h"
#include "unit/decoder_frames.h"
#include "unit/vector_files.h"

namespace quartet::test {
namespace {

struct VectorStream {
  std::string name;
  int32_t frame_bytes = 0;
  int32_t stereo_mode = 0;
  std::vector<bool> ok;  // per frame
};

// The index is a flat list of objects with name, frame_bytes, stereo_mode and a
// status list; a small scanner is enough for it.
class IndexScanner {
 public:
  explicit IndexScanner(std::string text) : text_(std::move(text)) {}

  std::vector<VectorStream> streams() {
    std::vector<VectorStream> result;
    while (seek_key("name")) {
      VectorStream s;
      s.name = next_string();
      seek_key("frame_bytes");
      s.frame_bytes = next_number();
      seek_key("stereo_mode");
      s.stereo_mode = next_number();
      seek_key("status");
      const std::size_t end = text_.find(']', at_);
      while (true) {
        const std::size_t quote = text_.find('"', at_);
        if (quote == std::string::npos || quote > end) break;
        at_ = quote;
        s.ok.push_back(next_string() == "ok");
      }
      at_ = end;
      result.push_back(s);
    }
    return result;
  }

 private:
  bool seek_key(const std::string& key) {
    const std::size_t found = text_.find('"' + key + '"', at_);
    if (found == std::string::npos) return false;
    at_ = text_.find(':', found) + 1;
    return true;
  }
  std::string next_string() {
    const std::size_t open = text_.find('"', at_);
    const std::size_t close = text_.find('"', open + 1);
    at_ = close + 1;
    return text_.substr(open + 1, close - open - 1);
  }
  int32_t next_number() {
    char* end = nullptr;
    const long value = std::strtol(text_.c_str() + at_, &end, 10);
    at_ = static_cast<std::size_t>(end - text_.c_str());
    return static_cast<int32_t>(value);
  }

  std::string text_;
  std::size_t at_ = 0;
};

std::vector<VectorStream> vector_streams() {
  const std::vector<uint8_t> bytes = read_vector_file("index.json");
  return IndexScanner(std::string(bytes.begin(), bytes.end())).streams();
}

int16_t sample_at(const std::vector<uint8_t>& pcm, std::size_t index) {
  return static_cast<int16_t>(pcm[2 * index] | (pcm[2 * index + 1] << 8));
}

// Decodes a stream with whichever merge kernel the table holds and compares with
// the expected PCM file; returns the largest difference over the ok frames.
int32_t check_stream(const VectorStream& s, const std::string& pcm_file) {
  const std::vector<uint8_t> frames = read_vector_file(s.name + ".frames");
  const std::vector<uint8_t> expected = read_vector_file(pcm_file);
  const std::size_t count = s.ok.size();
  EXPECT_EQ(frames.size(), count * static_cast<std::size_t>(s.frame_bytes)) << s.name;
  EXPECT_EQ(expected.size(), count * 2048 * 2) << pcm_file;
  if (frames.size() != count * static_cast<std::size_t>(s.frame_bytes) ||
      expected.size() != count * 2048 * 2) {
    return -1;
  }
  Decoder decoder(s.frame_bytes, s.stereo_mode);
  EXPECT_TRUE(decoder.built());
  int32_t largest = 0;
  std::vector<int16_t> pcm;
  for (std::size_t f = 0; f < count; ++f) {
    const auto first = frames.begin() + static_cast<std::ptrdiff_t>(f * s.frame_bytes);
    const std::vector<uint8_t> frame(first, first + s.frame_bytes);
    const int32_t rc = decoder.decode(frame, pcm);
    if (!s.ok[f]) {
      EXPECT_EQ(rc, -1) << s.name << " frame " << f << " should be rejected";
      continue;
    }
    EXPECT_EQ(rc, 0) << s.name << " frame " << f;
    for (std::size_t i = 0; i < 2048; ++i) {
      const int32_t diff = std::abs(pcm[i] - sample_at(expected, f * 2048 + i));
      largest = std::max(largest, diff);
    }
  }
  return largest;
}

TEST(DecoderVectors, IndexListsFiveStreams) {
  const std::vector<VectorStream> streams = vector_streams();
  ASSERT_EQ(streams.size(), 5u);
  EXPECT_EQ(streams[4].name, "joint_608_damaged");
  EXPECT_EQ(streams[4].ok.size(), 60u);
  EXPECT_FALSE(streams[4].ok[5]);
}

// The generic merge is installed where the tiers are masked off
// (QUARTET_CPU_MASK=generic, a run of its own in the test list).
TEST(DecoderVectors, GenericMergeMatchesWithinTwoLsb) {
  if (kernels().qmf_merge_kernel != qmf_merge_generic) {
    GTEST_SKIP() << "the installed merge kernel is not the generic one";
  }
  for (const VectorStream& s : vector_streams()) {
    const int32_t largest = check_stream(s, s.name + ".pcm");
    EXPECT_GE(largest, 0) << s.name;
    EXPECT_LE(largest, 2) << s.name;
  }
}

TEST(DecoderVectors, InstalledFixedPointMergeMatchesWithinAFewUnits) {
  if (kernels().qmf_merge_kernel == qmf_merge_generic) {
    GTEST_SKIP() << "the installed merge kernel is the generic one";
  }
  for (const VectorStream& s : vector_streams()) {
    const int32_t largest = check_stream(s, s.name + ".fixed16.pcm");
    EXPECT_GE(largest, 0) << s.name;
    EXPECT_LE(largest, 6) << s.name;
  }
}

}  // namespace
}  // namespace quartet::test
