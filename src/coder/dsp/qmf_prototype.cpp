// The 48-tap QMF prototype, mirrored from its stored right half.
#include <cstdint>

#include "dsp/qmf.h"
#include "result.h"

namespace quartet {

const float QMF_PROTOTYPE_HALF[24] = {
    0.464241594f,    0.132079095f,     -0.0993843675f,   -0.0435963795f,   0.054326009f,
    0.0188094899f,   -0.0340902209f,   -0.00780167105f,  0.0217360891f,    0.00246268208f,
    -0.0134416204f,  -6.11699215e-05f, 0.00784029439f,   -0.000756149879f, -0.00421538623f,
    0.00078333891f,  0.00203401688f,   -0.000520557398f, -0.000852938974f, 0.000242251903f,
    0.000301172695f, -5.61575689e-05f, -9.205479e-05f,   -1.46190696e-05f,
};

int32_t build_qmf_prototype(float* taps, int32_t tap_count) {
  const int32_t half = tap_count / 2;
  if (half < 1 || half > 24) return RC_FAIL;
  for (int32_t i = 0; i < half; ++i) {
    taps[half + i] = QMF_PROTOTYPE_HALF[i];
    taps[half - 1 - i] = QMF_PROTOTYPE_HALF[i];
  }
  return 0;
}

int32_t build_qmf_analysis_prototype(int32_t tap_count, float* taps) {
  return build_qmf_prototype(taps, tap_count) == RC_FAIL ? RC_FAIL : 0;
}

// The decoder's taps are doubled: the merge restores the gain the split halved.
int32_t build_qmf_synthesis_prototype(int32_t tap_count, float* taps) {
  if (build_qmf_prototype(taps, tap_count) == RC_FAIL) return RC_FAIL;
  for (int32_t i = 0; i < tap_count; ++i) taps[i] *= 2.0f;
  return 0;
}

}  // namespace quartet
