// quartet-file: the reader and writer of the quartet file, a RIFF/WAVE file
// whose data chunk holds coded frames (docs/format.md), for hosts and the tool.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frame_checksums.h"
#include "tags.h"

namespace quartet {

inline constexpr uint16_t CODED_FILE_VERSION = 1;
inline constexpr uint32_t RIFF_SIZE_STREAMING = 0xFFFFFFFFu;  // "until the end of the stream"
inline constexpr uint64_t LENGTH_UNKNOWN = UINT64_MAX;
inline constexpr uint32_t FMT_CHUNK_BYTES = 48;
inline constexpr int32_t MAX_ENCODER_DELAY = 1 << 20;  // far above any real delay

extern const uint8_t QUARTET_SUBFORMAT_GUID[16];

struct CodedFormat {
  int32_t channels = 0;
  int32_t stereo_mode = 0;  // MODE_SEPARATE or MODE_JOINT
  int32_t frame_bytes = 0;
  int32_t encoder_delay = 0;                // samples per channel
  uint64_t source_frames = LENGTH_UNKNOWN;  // PCM sample frames of the source
};

// The frames that code a source of known length: its samples and the encoder's delay.
uint64_t coded_frames_for(const CodedFormat& format);

struct CodedWriter {
  int64_t header_bytes = 0;   // up to the first frame
  int64_t data_size_at = 0;   // where the data chunk's size is, from the start
  int64_t fact_at = 0;        // where the source length is, from the start
  bool sizes64_room = false;  // room for a ds64 chunk after "WAVE"
  bool sized64 = false;       // written in the 64-bit form from the start
  FILE* file = nullptr;
  bool seekable = false;
  int64_t riff_offset = 0;  // where the file started
  int32_t frame_bytes = 0;
  uint64_t data_bytes = 0;
  uint64_t announced_data_bytes = LENGTH_UNKNOWN;  // in the header from the start
  FrameChecksums checksums;
};

// Writes the header. format.source_frames goes into the fact chunk as it is;
// when it is known, so are the sizes, else they are RIFF_SIZE_STREAMING.
// A `tags` chunk goes before the data when `tag_chunk` (its body) is not empty.
bool begin_coded_file(CodedWriter& writer, FILE* file, const CodedFormat& format,
                      const std::string& tag_chunk = "");
bool write_coded_frame(CodedWriter& writer, const uint8_t* frame);
// Appends the checksum chunk where readers will find it: after the frames
// of a data chunk of known size. Patches the sizes and the fact chunk when
// the output can seek, in the 64-bit form when they do not fit in 32 bits
// and there is room; flushes.
bool finish_coded_file(CodedWriter& writer, uint64_t source_frames);

struct CodedReader {
  FILE* file = nullptr;
  bool seekable = false;
  CodedFormat format;
  uint16_t version = 0;
  bool data_size_known = false;
  uint64_t data_bytes = 0;  // as the header declares, when known
  uint64_t data_bytes_left = 0;
  TagList tags;
  bool tags_damaged = false;  // a tags chunk that could not be read whole
  FrameChecksums checksums;   // of the whole frames read, in order
  uint64_t frames_read = 0;   // a short last one included
  std::vector<uint64_t> known_damaged_groups;
};

// Reads the header up to the start of the frames. On failure `why` says what
// is wrong in a few words ("not a quartet file", ...).
bool open_coded_file(CodedReader& reader, FILE* file, std::string& why);

// The frames the header announces: from the data size, else from the source
// length; LENGTH_UNKNOWN when it says neither.
uint64_t declared_frame_count(const CodedReader& reader);

// Reads the next frame into `frame` (format.frame_bytes bytes). Returns
// frame_bytes, fewer for a truncated last frame (the rest zeroed), 0 at the end
// of the data, -1 on a read error.
int32_t read_coded_frame(CodedReader& reader, uint8_t* frame);

// The frame last read was found damaged by the decoder: a mismatch of its
// group is not reported again.
void mark_frame_damaged(CodedReader& reader);

// The reader was placed back at the first frame: its sums start again.
void restart_frame_checksums(CodedReader& reader);

enum class ChecksumState { ABSENT, DAMAGED, CHECKED };

struct ChecksumReport {
  ChecksumState state = ChecksumState::ABSENT;
  // Groups of CHECKSUM_GROUP_FRAMES frames from the first, read whole, whose
  // checksum differs; those marked damaged are left out.
  std::vector<uint64_t> mismatched_groups;
};

// Once the frames wanted are read: reads the rest of the data and the chunks
// after it, and compares the checksums. A reader that moved within the data
// has no sums to compare. False on a read error.
bool check_coded_frames(CodedReader& reader, ChecksumReport& report);

// "2 groups of frames fail their checksums (frames 0-42, 86-128)", "the
// checksum chunk is damaged; ...", or empty; `frames` is how many were read.
std::string checksum_damage_text(const ChecksumReport& report, uint64_t frames);

}  // namespace quartet
