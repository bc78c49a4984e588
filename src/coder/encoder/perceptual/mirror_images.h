// Quantisation noise near a QMF band edge also comes back mirrored to the
// other side of the edge: the split's aliases cancel only for what both
// bands code, not for either band's own noise. The image is heard where the
// other side masks less.
#pragma once

#include <cstdint>

namespace quartet {

// Lines on each side of an edge whose noise leaves an image worth limiting.
inline constexpr int32_t IMAGE_LINES = 128;

struct ImageTables {
  // [split level][line distance from the edge]: power of the image per unit
  // of noise. Level 0 is the first split, at a quarter of the sample rate.
  float gain[2][IMAGE_LINES];
};

void build_image_tables(ImageTables* tables);

// Lowers each line's threshold near a band edge until the image of its noise
// stays under the threshold at the mirrored line.
void limit_mirror_images(const ImageTables* tables, float* threshold);

}  // namespace quartet
