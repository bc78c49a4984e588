// The chunks of a WAV, RF64 or AIFF, walked once by the tool itself, before
// libsndfile sees them, into one record:
// - whether the chunks before the audio are safe to show it: through a pipe
//   it takes a chunk's size as it stands, and a tag chunk claiming gigabytes
//   the stream does not hold makes it allocate without end;
// - the length the header declares: libsndfile trims it to what a file
//   holds, so a file cut short would pass for a whole one, and it cannot tell
//   a streaming writer's placeholder size from a real one;
// - where the samples start, from which what trails them is found.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chunk_list.h"

namespace quartet {

// More than tags, cue points or cover art need.
inline constexpr uint64_t MAX_LEADING_CHUNK_BYTES = uint64_t(16) << 20;

// The size fields that programs streaming WAV to a pipe write.
inline constexpr uint32_t PLACEHOLDER_FULL = 0xFFFFFFFFu;
inline constexpr uint32_t PLACEHOLDER_SOX = 0x7FFFF000u;
inline constexpr uint32_t PLACEHOLDER_GSTREAMER = 0x7FFF0000u;

bool is_placeholder_size(uint64_t bytes, uint32_t block_align);

enum class LeadingChunks {
  SOUND,    // every chunk up to the audio fits its bound and the input; or no such container
  HOSTILE,  // one claims more than the bound, or more than the input holds
  UNSEEN,   // the audio starts beyond the bytes read, and what lies between is unknown
};

struct DeclaredLength {
  bool found = false;        // the header declares a length (frames or placeholder)
  bool placeholder = false;  // a streaming writer's size: the data runs to the end of the input
  uint64_t frames = 0;       // sample frames declared, when found and not a placeholder
  uint64_t data_offset = 0;  // where the sample data starts (WAV only, else 0)
};

struct ContainerScan {
  LeadingChunks leading = LeadingChunks::SOUND;
  uint64_t audio_at = 0;  // where the audio chunk starts; else the end of the bytes scanned
  DeclaredLength declared;
  // Where a file's LIST after the audio starts that runs past the file's end
  // (its tags are cut off, which is no attack); UINT64_MAX when there is none.
  uint64_t cut_list_at = UINT64_MAX;
};

// The first `size` bytes of a stream whose length is unknown (a pipe).
ContainerScan scan_stream_head(const uint8_t* head, size_t size);

// A file of `file_size` bytes, walked whole, the chunks after the audio too
// (libsndfile reads those where it can seek). Hostile when a chunk before the
// audio claims more than the bound or the file, a LIST runs past the bound or
// (before the audio) past the file, or an item of a LIST claims more than its
// LIST.
ContainerScan scan_file(int fd, uint64_t file_size);

// The bytes of samples of a file from the declared data offset to its end,
// less the chunks that a streaming writer appended after them (sample frames
// of `align` bytes); -1 when the file cannot be read.
int64_t file_sample_bytes(int fd, const ContainerScan& scan, uint32_t align);

}  // namespace quartet
