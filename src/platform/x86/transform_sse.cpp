// The transforms in four SSE lanes.
#include "platform/target.h"

#if QUARTET_X86

#include <cstdint>

#include "dsp/mdct_fast.h"
#include "platform/x86/sse_vec4.h"

namespace quartet {

// Both functions pass their arguments unchanged to the shared dct4_fast templates and choose only
// the lane type, SseVec4, so the arithmetic of either direction is changed there.
void imdct_band_sse(const float* spectrum, float* out, const float* window, int32_t reverse) {
  dct4_fast::imdct_band_fast<SseVec4>(spectrum, out, window, reverse);
}

void mdct_band_sse(const float* block, float* out, const float* window, int32_t reverse) {
  dct4_fast::mdct_band_fast<SseVec4>(block, out, window, reverse);
}

}  // namespace quartet

#endif  // QUARTET_X86
