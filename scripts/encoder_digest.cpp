// Prints one digest of the coded frames per signal, frame size and stereo mode,
// so that two builds of the encoder can be compared byte for byte
// (scripts/check_encoder_identical.sh).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "../tests/unit/codec_rates.h"
#include "quartet.h"

namespace {

constexpr int32_t FRAMES = 48;
// Samples per channel: 48 * 1024 = 49152, about 1.1 seconds at 44100 Hz.
constexpr int32_t SAMPLES = FRAMES * 1024;
constexpr double PI = 3.14159265358979323846;
constexpr int32_t MODES[] = {0, 2, 18};

struct Lcg {
  uint32_t state;
  double next() {  // uniform in [-1, 1)
    state = state * 1664525u + 1013904223u;
    // The shift leaves 24 bits, 0 to 16777215. Divided by 2^23 and lowered by 1 they run from -1
    // to just below 1; a state of 2^31 gives exactly 0.
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

int16_t clamp16(double x) {
  // Halves round upwards: 2.5 becomes 3 and -2.5 becomes -2. The limits apply before the cast,
  // since converting a double outside the target's range is undefined.
  const double r = std::floor(x + 0.5);
  return static_cast<int16_t>(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
}

using Generator = std::function<void(int32_t i, double* left, double* right)>;

// `make` is called once per sample with rising i. Some generators carry random state, so the order
// and number of calls are part of the signal.
struct Signal {
  const char* name;
  Generator make;
};

std::vector<Signal> signals() {
  std::vector<Signal> s;
  s.push_back({"silence", [](int32_t, double* l, double* r) { *l = *r = 0; }});
  s.push_back({"chord", [](int32_t i, double* l, double* r) {
                 const double t = i / 44100.0;
                 double v = 0;
                 for (double hz : {220.0, 277.2, 329.6, 440.0})
                   v += 3000 * std::sin(2 * PI * hz * t);
                 *l = v;
                 *r = 0.7 * v;
               }});
  s.push_back({"tone", [](int32_t i, double* l, double* r) {
                 *l = *r = 20000 * std::sin(2 * PI * 1000.0 * i / 44100.0);
               }});
  s.push_back({"sweep", [](int32_t i, double* l, double* r) {
                 const double t = i / 44100.0;
                 // The phase is the integral of a linear frequency: over d seconds the left
                 // channel climbs from 30 to 20000 Hz while the right falls from 15000 to 1000 Hz.
                 const double d = SAMPLES / 44100.0;
                 *l = 12000 * std::sin(2 * PI * (30 * t + (20000.0 - 30) * t * t / (2 * d)));
                 *r = 12000 * std::sin(2 * PI * (15000 * t - 14000.0 * t * t / (2 * d)));
               }});
  // Shared, because std::function is copied into the list and its copies must continue one random
  // sequence. Each call of signals() starts again from the same seed.
  auto noise = std::make_shared<Lcg>(Lcg{7});
  s.push_back({"noise", [noise](int32_t, double* l, double* r) {
                 *l = 9000 * noise->next();
                 *r = 9000 * noise->next();
               }});
  auto clicks = std::make_shared<Lcg>(Lcg{99});
  s.push_back({"clicks", [clicks](int32_t i, double* l, double* r) {
                 const int32_t k = i % 3000;
                 // Every 3000 samples the left channel gets a 200-sample burst that decays from
                 // 30000 to about 11000 by k = 40. The right has noise only at k = 1501 to 1599,
                 // so the channels have their attacks at different times.
                 const double burst = k < 200 ? 30000.0 * std::exp(-k / 40.0) : 0.0;
                 *l = burst * clicks->next() + 300 * std::sin(2 * PI * 440.0 * i / 44100.0);
                 *r = k > 1500 && k < 1600 ? 32000.0 * clicks->next() : 0.0;
               }});
  // Fifty samples high and fifty low make 441 Hz. Negating -32768 gives 32768, which clamp16()
  // brings back to 32767.
  s.push_back({"full_scale_square", [](int32_t i, double* l, double* r) {
                 *l = (i / 50) % 2 == 0 ? 32767 : -32768;
                 *r = -*l;
               }});
  auto music = std::make_shared<Lcg>(Lcg{12345});
  s.push_back({"music", [music](int32_t i, double* l, double* r) {
                 const double t = i / 44100.0;
                 double v = 0;
                 for (double hz : {110.0, 523.3, 1244.5, 3322.4, 7040.0}) {
                   v += 2500 * std::sin(2 * PI * hz * t * (1 + 0.003 * std::sin(5 * t)));
                 }
                 // Noise opens every ninth block of 1024 for 300 samples: blocks 0, 9, 18 and so
                 // on. It takes an extra random draw there, which also shifts the sequence used
                 // for the right channel.
                 if ((i / 1024) % 9 == 0 && i % 1024 < 300) v += 8000 * music->next();
                 *l = v;
                 *r = 0.5 * v + 1500 * music->next();
               }});
  return s;
}

// FNV-1a; the running digest goes in as h and comes out extended by n bytes.
uint64_t fnv(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Digest of every frame, including the drain, with the encoder's results.
uint64_t encode_all(const std::vector<int16_t>& pcm, int32_t channels, int32_t bytes, int32_t mode,
                    bool* ok) {
  void* enc = nullptr;
  uint64_t h = 1469598103934665603ull;
  *ok = false;
  // On refusal the bare start value is returned, with `ok` left false.
  if (OpenEncoder(&enc) != 0) return h;
  if (mqInitEncoder(enc, 1024 * channels, channels, mode, bytes * 8, 44100) != 0) {
    CloseEncoder(enc);
    return h;
  }
  std::vector<uint8_t> frame(static_cast<size_t>(bytes));
  for (int32_t f = 0; f < FRAMES; ++f) {
    const int32_t rc =
        mqEncode(enc, pcm.data() + static_cast<size_t>(f) * 1024 * channels, frame.data());
    h = fnv(h, reinterpret_cast<const uint8_t*>(&rc), sizeof rc);
    h = fnv(h, frame.data(), frame.size());
  }
  for (int32_t d = 0; d < 3; ++d) {
    // Null input makes the encoder code what it still holds from earlier blocks. The count is
    // fixed at three, so each digest covers 51 calls.
    const int32_t rc = mqEncode(enc, nullptr, frame.data());
    h = fnv(h, reinterpret_cast<const uint8_t*>(&rc), sizeof rc);
    h = fnv(h, frame.data(), frame.size());
  }
  mqFreeEncoder(enc);
  CloseEncoder(enc);
  *ok = true;
  return h;
}

}  // namespace

int main() {
  for (const Signal& sig : signals()) {
    // Each signal is rendered once and reused for all sizes and modes; calling a random generator
    // again would yield other samples.
    std::vector<int16_t> stereo(2 * SAMPLES);
    std::vector<int16_t> mono(SAMPLES);
    for (int32_t i = 0; i < SAMPLES; ++i) {
      double l = 0;
      double r = 0;
      sig.make(i, &l, &r);
      stereo[2 * i] = clamp16(l);
      stereo[2 * i + 1] = clamp16(r);
      // The left channel after rounding, so mono and stereo runs share identical samples.
      mono[i] = stereo[2 * i];
    }
    for (int32_t bytes : quartet::test::FRAME_SIZES) {
      for (int32_t mode : MODES) {
        bool ok = false;
        const uint64_t h = encode_all(stereo, 2, bytes, mode, &ok);
        std::printf("%s stereo %d mode %d: %s %016llx\n", sig.name, bytes, mode,
                    ok ? "ok" : "rejected", static_cast<unsigned long long>(h));
      }
      bool ok = false;
      // Mono is coded with mode 0 alone, once per frame size.
      const uint64_t h = encode_all(mono, 1, bytes, 0, &ok);
      std::printf("%s mono %d: %s %016llx\n", sig.name, bytes, ok ? "ok" : "rejected",
                  static_cast<unsigned long long>(h));
    }
  }
  return 0;
}
