// Generated test signals and the measurements of a coded round trip.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "quartet.h"

namespace quartet::test {

inline constexpr double RATE = 44100.0;
inline constexpr double PI = 3.14159265358979323846;
inline constexpr int32_t FRAME = 1024;

struct StereoSignal {
  std::vector<int16_t> left;
  std::vector<int16_t> right;
};

// std::lround rounds halves away from zero. Clipping happens before the cast, so a loud peak
// saturates instead of wrapping: 32767.6 rounds to 32768 and becomes 32767.
inline int16_t to_sample(double x) {
  const double r = std::lround(x);
  return static_cast<int16_t>(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
}

inline StereoSignal same_both(const std::vector<double>& x) {
  StereoSignal s;
  for (double v : x) s.left.push_back(to_sample(v));
  s.right = s.left;
  return s;
}

// The phase starts at zero, so the first sample is 0 for any frequency.
inline std::vector<double> sine(int32_t n, double hz, double amplitude) {
  std::vector<double> x(n);
  for (int32_t i = 0; i < n; ++i) x[i] = amplitude * std::sin(2 * PI * hz * i / RATE);
  return x;
}

// Linear sweep from f0 to f1 over the whole signal.
inline std::vector<double> sweep(int32_t n, double f0, double f1, double amplitude) {
  std::vector<double> x(n);
  for (int32_t i = 0; i < n; ++i) {
    const double t = i / RATE;
    const double duration = n / RATE;
    // The phase is the integral of the momentary frequency f0 + (f1 - f0) * t / duration, hence
    // the 2 in the divisor. Without it the sweep would end at 2 * f1 - f0 instead of f1.
    x[i] = amplitude * std::sin(2 * PI * (f0 * t + (f1 - f0) * t * t / (2 * duration)));
  }
  return x;
}

// The same seed repeats the same signal within one standard library. The generator's sequence is
// fixed by the standard but the normal distribution's algorithm is not, so samples may differ
// between libraries.
inline std::vector<double> white_noise(int32_t n, double sigma, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> d(0.0, sigma);
  std::vector<double> x(n);
  for (double& v : x) v = d(rng);
  return x;
}

// Pink noise from white noise through a sum of first-order sections.
inline std::vector<double> pink_noise(int32_t n, double scale, uint32_t seed) {
  std::vector<double> w = white_noise(n, 1.0, seed);
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  std::vector<double> x(n);
  for (int32_t i = 0; i < n; ++i) {
    const double v = w[i];
    b0 = 0.99886 * b0 + v * 0.0555179;
    b1 = 0.99332 * b1 + v * 0.0750759;
    b2 = 0.96900 * b2 + v * 0.1538520;
    b3 = 0.86650 * b3 + v * 0.3104856;
    b4 = 0.55000 * b4 + v * 0.5329522;
    b5 = -0.7616 * b5 - v * 0.0168980;
    x[i] = scale * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + v * 0.5362);
    // Set after the output is formed, so the sum above uses the previous input sample: this term
    // is a one-sample delay.
    b6 = v * 0.115926;
  }
  return x;
}

// The first click stands half a period in, so n = 1000 and period = 400 give clicks at 200 and
// 600. The period must be positive or the loop never ends.
inline std::vector<double> click_train(int32_t n, int32_t period, double amplitude) {
  std::vector<double> x(n, 0.0);
  for (int32_t i = period / 2; i < n; i += period) x[i] = amplitude;
  return x;
}

struct Codec {
  // Size of the whole frame, all channels together; the init calls take it in bits.
  int32_t frame_bytes;
  int32_t stereo_mode;
};

// Encodes the signal frame by frame (plus three frames of silence so the
// delayed audio comes out) and decodes every frame. Returns false on any failure.
inline bool round_trip(const StereoSignal& in, const Codec& codec, StereoSignal* out,
                       int32_t channels = 2) {
  void* enc = nullptr;
  void* dec = nullptr;
  OpenEncoder(&enc);
  OpenDecoder(&dec);
  const int32_t samples = channels * FRAME;
  // If the encoder's setup fails, the decoder's is skipped and the loop never runs, but both
  // handles are still released below.
  bool ok =
      mqInitEncoder(enc, samples, channels, codec.stereo_mode, 8 * codec.frame_bytes, 44100) == 0 &&
      mqInitDecoder(dec, samples, channels, codec.stereo_mode, 8 * codec.frame_bytes, 44100) == 0;
  // The division drops a partial frame, whose samples then go into the first extra frame: 2500
  // samples give 2 + 3 = 5 frames, and the third holds the last 452.
  const int32_t frames = static_cast<int32_t>(in.left.size()) / FRAME + 3;
  std::vector<int16_t> pcm(samples);
  std::vector<int16_t> decoded(samples);
  std::vector<uint8_t> coded(codec.frame_bytes);
  out->left.clear();
  out->right.clear();
  for (int32_t f = 0; ok && f < frames; ++f) {
    for (int32_t i = 0; i < FRAME; ++i) {
      const std::size_t at = static_cast<std::size_t>(f) * FRAME + i;
      const bool inside = at < in.left.size();
      if (channels == 2) {
        pcm[2 * i] = inside ? in.left[at] : 0;
        pcm[2 * i + 1] = inside ? in.right[at] : 0;
      } else {
        pcm[i] = inside ? in.left[at] : 0;
      }
    }
    mqEncode(enc, pcm.data(), coded.data());
    ok = mqDecode(dec, coded.data(), 0, decoded.data()) == 0;
    for (int32_t i = 0; i < FRAME; ++i) {
      // A frame that fails to decode is still appended before the loop stops. Mono output is
      // copied to both sides, so a caller can measure either.
      out->left.push_back(channels == 2 ? decoded[2 * i] : decoded[i]);
      out->right.push_back(channels == 2 ? decoded[2 * i + 1] : decoded[i]);
    }
  }
  mqFreeEncoder(enc);
  mqFreeDecoder(dec);
  CloseEncoder(enc);
  CloseDecoder(dec);
  return ok;
}

// The lag (0..max_lag) at which the output matches the input best.
inline int32_t best_lag(const std::vector<int16_t>& in, const std::vector<int16_t>& out,
                        int32_t max_lag) {
  int32_t best = 0;
  // Below any reachable sum, so lag 0 is taken first even when every correlation is negative.
  double best_value = -1e300;
  for (int32_t lag = 0; lag <= max_lag; ++lag) {
    double sum = 0;
    for (std::size_t i = 0; i + lag < out.size() && i < in.size(); ++i) {
      sum += static_cast<double>(in[i]) * out[i + lag];
    }
    // The strict comparison keeps the smallest lag on a tie; silence therefore gives 0.
    if (sum > best_value) {
      best_value = sum;
      best = lag;
    }
  }
  return best;
}

// Signal-to-noise ratio in dB of out (delayed by lag) against in, over [from, to).
inline double snr_db(const std::vector<int16_t>& in, const std::vector<int16_t>& out, int32_t lag,
                     int32_t from, int32_t to) {
  double signal = 0;
  double noise = 0;
  for (int32_t i = from; i < to; ++i) {
    const double x = in[i];
    // Nothing is bounds-checked here: the caller keeps to within in and to + lag within out.
    const double e = x - out[i + lag];
    signal += x * x;
    noise += e * e;
  }
  // An exact match, or an empty range, would divide by zero and gets a fixed high value instead.
  if (noise == 0) return 200.0;
  return 10.0 * std::log10(signal / noise);
}

// In-place forward transform without scaling; the size must be a power of two.
inline void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    // Adds one to j in bit-reversed order, carrying from the top bit down: for n = 8, j runs 4, 2,
    // 6, 1, 5, 3, 7. The test i < j below swaps each pair only once.
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * PI / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> t = 1;
      // Joins two finished half-length transforms; t is w to the power k.
      for (std::size_t k = 0; k < len / 2; ++k, t *= w) {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * t;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// Frequency below which `share` of the signal's energy lies, from averaged
// windowed 4096-point spectra over [from, to).
inline double energy_edge_hz(const std::vector<int16_t>& x, int32_t from, int32_t to,
                             double share) {
  constexpr int32_t N = 4096;
  std::vector<double> power(N / 2, 0.0);
  // Windows overlap by half and a partial last one is left out. A range shorter than 4096 samples
  // adds no power, and the result is then 0.
  for (int32_t start = from; start + N <= to; start += N / 2) {
    std::vector<std::complex<double>> a(N);
    for (int32_t i = 0; i < N; ++i) {
      // The Hann window fades both ends, which keeps leakage from the cut edges from pushing the
      // measured edge upwards.
      const double w = 0.5 - 0.5 * std::cos(2 * PI * i / N);
      a[i] = w * x[start + i];
    }
    fft(a);
    // The input is real, so the upper half of the spectrum only mirrors these bins.
    for (int32_t k = 0; k < N / 2; ++k) power[k] += std::norm(a[k]);
  }
  double total = 0;
  for (double p : power) total += p;
  double running = 0;
  for (int32_t k = 0; k < N / 2; ++k) {
    running += power[k];
    // One bin is 44100 / 4096 = 10.77 Hz wide, so bin 1000 gives about 10767 Hz.
    if (running >= share * total) return k * RATE / N;
  }
  // Reached for a share above 1, which the running sum cannot meet.
  return RATE / 2;
}

}  // namespace quartet::test
