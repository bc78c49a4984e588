// Placeholder until the frame driver lands.
#include "encoder/encoder.h"

namespace quartet {

int32_t encode_frame(const int16_t*, uint8_t*, CodecConfig*, int32_t, int32_t) { return -1; }

}  // namespace quartet
