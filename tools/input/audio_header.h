// Whether the first bytes of a stream are the header of an audio container.
// libsndfile, given a stream that starts with none, tries it as a bare MPEG
// frame stream, and that probe reads outside its buffer on a pipe; such a
// stream is refused before libsndfile sees it. Of the containers it knows,
// only a few are read reliably through a pipe (some parsers loop forever on a
// damaged header there); the others are read from a file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quartet {

// The most bytes the check looks at.
inline constexpr size_t AUDIO_HEADER_BYTES = 12;

// True for the headers libsndfile tells by their first bytes (WAV, RF64, W64,
// AIFF, FLAC, Ogg, CAF, AU, VOC and the other containers it reads).
bool is_audio_container(const uint8_t* head, size_t size);

// True for those read through a pipe as they come: WAV, RF64, W64, AIFF, Ogg
// and AU.
bool streams_through_pipe(const uint8_t* head, size_t size);

}  // namespace quartet
