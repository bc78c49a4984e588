// Placeholder until the frame driver lands.
#include "decoder/decoder.h"

namespace quartet {

int32_t decode_frame(const uint8_t*, int16_t*, CodecConfig*) { return -1; }
int32_t decode_empty_frame(int16_t*, CodecConfig*) { return -1; }

}  // namespace quartet
