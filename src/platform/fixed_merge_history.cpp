/*
 * Packs the tails of two 16-bit lines into float storage and unpacks them on the next call, 46
 * bytes each, together the size of 23 floats.
 */
#include "platform/fixed_merge_history.h"

#include <cstddef>
#include <cstring>

#include "platform/fixed_merge_taps.h"

namespace quartet::fixed_merge {

namespace {
constexpr std::size_t HISTORY_BYTES = HISTORY * sizeof(int16_t);
}

// The storage is only ever read and written as bytes.
void load_history(const float* storage, int16_t* sum, int16_t* difference) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(storage);
  std::memcpy(sum, bytes, HISTORY_BYTES);
  std::memcpy(difference, bytes + HISTORY_BYTES, HISTORY_BYTES);
}

void store_history(const int16_t* sum, const int16_t* difference, int32_t half, float* storage) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(storage);
  // With half = 256 this saves entries 256 to 278, which the next load puts at 0 to 22.
  std::memcpy(bytes, sum + half, HISTORY_BYTES);
  std::memcpy(bytes + HISTORY_BYTES, difference + half, HISTORY_BYTES);
}

}  // namespace quartet::fixed_merge
