// Chunks that a streaming writer appends after the samples of a WAV whose
// size field it could not fill in (tags, for instance): read as samples, they
// would end the audio with a burst of noise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quartet {

// How much of the end of the input is searched for such chunks.
inline constexpr size_t TRAILER_WINDOW = 65536;

// Where a run of chunks begins that fills `bytes` exactly to its end, at a
// whole sample frame (`phase`: the bytes' offset from the start of the
// samples); `size` when there is none.
size_t trailing_chunks_start(const uint8_t* bytes, size_t size, uint64_t phase, uint32_t align);

}  // namespace quartet
