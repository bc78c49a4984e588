// The length a WAV or AIFF header declares, read by the tool itself:
// libsndfile trims a declared length to what a file holds, so a file cut short
// would pass for a whole one, and it cannot tell a streaming writer's
// placeholder size from a real one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quartet {

struct DeclaredLength {
  bool found = false;        // the header declares a length (frames or placeholder)
  bool placeholder = false;  // a streaming writer's size: the data runs to the end of the input
  uint64_t frames = 0;       // sample frames declared, when found and not a placeholder
  uint64_t data_offset = 0;  // where the sample data starts (WAV only, else 0)
};

// The size fields that programs streaming WAV to a pipe write.
inline constexpr uint32_t PLACEHOLDER_FULL = 0xFFFFFFFFu;
inline constexpr uint32_t PLACEHOLDER_SOX = 0x7FFFF000u;
inline constexpr uint32_t PLACEHOLDER_GSTREAMER = 0x7FFF0000u;

bool is_placeholder_size(uint64_t bytes, uint32_t block_align);

// Reads the declared length from the first `size` bytes of a file. Anything
// it does not understand leaves `found` false.
DeclaredLength read_declared_length(const uint8_t *head, size_t size);

}  // namespace quartet
