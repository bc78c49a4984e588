// Four single-precision lanes for the fast transform in plain arrays: the
// generic form. The processor-specific lane types (platform/) do the same
// operations in the same order, so they give the same results where the
// compiler does not fuse multiply-adds.
#pragma once

// For the helpers that must melt into their loops (vectors kept in registers).
#if defined(__GNUC__) || defined(__clang__)
#define QUARTET_DCT4_INLINE inline __attribute__((always_inline))
#else
#define QUARTET_DCT4_INLINE inline
#endif

namespace quartet {

struct PortableVec4 {
  float lane[4];

  static PortableVec4 load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
  void store(float* p) const {
    for (int i = 0; i < 4; ++i) p[i] = lane[i];
  }
  // Lanes in the opposite order.
  PortableVec4 reversed() const { return {{lane[3], lane[2], lane[1], lane[0]}}; }

  friend PortableVec4 operator+(PortableVec4 a, PortableVec4 b) {
    for (int i = 0; i < 4; ++i) a.lane[i] += b.lane[i];
    return a;
  }
  friend PortableVec4 operator-(PortableVec4 a, PortableVec4 b) {
    for (int i = 0; i < 4; ++i) a.lane[i] -= b.lane[i];
    return a;
  }
  friend PortableVec4 operator*(PortableVec4 a, PortableVec4 b) {
    for (int i = 0; i < 4; ++i) a.lane[i] *= b.lane[i];
    return a;
  }
  friend PortableVec4 operator-(PortableVec4 a) {
    for (int i = 0; i < 4; ++i) a.lane[i] = -a.lane[i];
    return a;
  }
  // Lanes 0 and 2 of a, then of b.
  friend PortableVec4 even_lanes(PortableVec4 a, PortableVec4 b) {
    return {{a.lane[0], a.lane[2], b.lane[0], b.lane[2]}};
  }
  // Lanes 3 and 1 of b, then of a: the odd values of a..b, last first.
  friend PortableVec4 odd_lanes_reversed(PortableVec4 a, PortableVec4 b) {
    return {{b.lane[3], b.lane[1], a.lane[3], a.lane[1]}};
  }
  friend PortableVec4 interleave_low(PortableVec4 a, PortableVec4 b) {
    return {{a.lane[0], b.lane[0], a.lane[1], b.lane[1]}};
  }
  friend PortableVec4 interleave_high(PortableVec4 a, PortableVec4 b) {
    return {{a.lane[2], b.lane[2], a.lane[3], b.lane[3]}};
  }
  // Rows become columns.
  friend void transpose(PortableVec4& r0, PortableVec4& r1, PortableVec4& r2, PortableVec4& r3) {
    PortableVec4* rows[4] = {&r0, &r1, &r2, &r3};
    for (int i = 0; i < 4; ++i) {
      for (int j = i + 1; j < 4; ++j) {
        const float t = rows[i]->lane[j];
        rows[i]->lane[j] = rows[j]->lane[i];
        rows[j]->lane[i] = t;
      }
    }
  }
};

}  // namespace quartet
