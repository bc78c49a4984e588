// The chunks of a WAV, RF64 or AIFF before its audio data, checked before
// libsndfile sees them: through a pipe it takes a chunk's size as it stands,
// and a tag chunk claiming gigabytes the stream does not hold makes it
// allocate without end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quartet {

// More than tags, cue points or cover art need.
inline constexpr uint64_t MAX_LEADING_CHUNK_BYTES = uint64_t(16) << 20;

// An input of which no length is known (a pipe).
inline constexpr uint64_t INPUT_SIZE_UNKNOWN = UINT64_MAX;

enum class LeadingChunks {
  SOUND,    // every chunk up to the audio fits its bound and the input; or no such container
  HOSTILE,  // one claims more than the bound, or more than the input holds
  UNSEEN,   // the audio starts beyond the bytes read, and what lies between is unknown
};

// Looks at `head`, the first `size` bytes of an input of `input_size` bytes.
// When the audio chunk is reached, `audio_at` (if given) is set to its offset.
LeadingChunks check_leading_chunks(const uint8_t *head, size_t size, uint64_t input_size,
                                   size_t *audio_at = nullptr);

// A file of `file_size` bytes walked whole, the chunks after the audio too
// (libsndfile reads those where it can seek): true when a chunk before the
// audio claims more than the bound or the file, a LIST runs past the bound or
// (before the audio) past the file, or an item of a LIST claims more than its
// LIST. A LIST after the audio that runs past the file is cut off, not
// hostile: `cut_list_at` says where it starts (`file_size` when there is none).
bool hostile_file_chunks(int fd, uint64_t file_size, uint64_t &cut_list_at);

}  // namespace quartet
