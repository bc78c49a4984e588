#include "api/input_tail.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "encoder/strategy.h"
#include "result.h"

namespace quartet {

namespace {

constexpr int32_t ORDER = TAIL_ORDER;
// The prediction holds the signal this long after the end, then fades it out.
constexpr int64_t HOLD = 2048;
constexpr int64_t FADE = 4096;
constexpr double NOISE_FLOOR = 1.0001;  // on the zero lag: keeps the fit well conditioned
constexpr double LAG_WINDOW_HZ = 10.0;  // widens sharp resonances a little
constexpr double PI = std::numbers::pi;

// Prediction coefficients a[0..ORDER], a[0] = 1, from the autocorrelation
// r[0..ORDER] (Levinson-Durbin); the predictor is x[n] = -sum a[k] x[n - k].
// A positive definite r gives a stable predictor.
void levinson(const double* r, double* a) {
  double error = r[0];
  for (int32_t k = 0; k <= ORDER; ++k) a[k] = 0.0;
  a[0] = 1.0;
  for (int32_t i = 1; i <= ORDER && error > 0.0; ++i) {
    double acc = r[i];
    for (int32_t k = 1; k < i; ++k) acc += a[k] * r[i - k];
    const double reflection = -acc / error;
    double next[ORDER + 1];
    std::memcpy(next, a, sizeof next);
    for (int32_t k = 1; k < i; ++k) next[k] = a[k] + reflection * a[i - k];
    next[i] = reflection;
    std::memcpy(a, next, sizeof next);
    error *= 1.0 - reflection * reflection;
  }
}

double hann(int32_t n, int32_t length) {
  return 0.5 - 0.5 * std::cos(2.0 * PI * (n + 0.5) / length);
}

// Fits channel c's predictor to its recent frames; a silent or short history
// gives a predictor of silence.
void fit_channel(InputTail* t, int32_t c) {
  const int32_t frames = t->recent_frames;
  double x[TAIL_HISTORY];
  double energy = 0.0;
  for (int32_t n = 0; n < frames; ++n) {
    x[n] = t->recent[n * t->channels + c];
    energy += x[n] * x[n];
  }
  double* a = t->predictor[c];
  for (int32_t k = 0; k <= ORDER; ++k) a[k] = 0.0;
  for (int32_t k = 0; k < ORDER; ++k) t->past[c][k] = 0.0;
  t->limit[c] = 0.0;
  if (energy <= 0.0 || frames <= ORDER) return;
  double window[TAIL_HISTORY];
  for (int32_t n = 0; n < frames; ++n) window[n] = hann(n, frames);
  double r[ORDER + 1];
  for (int32_t k = 0; k <= ORDER; ++k) {
    double sum = 0.0;
    for (int32_t n = k; n < frames; ++n) sum += window[n] * x[n] * window[n - k] * x[n - k];
    const double lag = 2.0 * PI * LAG_WINDOW_HZ / SAMPLE_RATE * k;
    r[k] = sum * std::exp(-0.5 * lag * lag);
  }
  r[0] *= NOISE_FLOOR;
  levinson(r, a);
  for (int32_t k = 0; k < ORDER; ++k) t->past[c][k] = x[frames - 1 - k];
  // Never louder than the history's peak-like level: a guard on the fit.
  t->limit[c] = 2.0 * std::sqrt(2.0 * energy / frames);
}

double next_value(InputTail* t, int32_t c) {
  const double* a = t->predictor[c];
  double* past = t->past[c];
  double v = 0.0;
  for (int32_t k = 0; k < ORDER; ++k) v -= a[k + 1] * past[k];
  v = std::isfinite(v) ? std::clamp(v, -t->limit[c], t->limit[c]) : 0.0;
  std::memmove(past + 1, past, sizeof(double) * (ORDER - 1));
  past[0] = v;
  return v;
}

double fade_at(int64_t n) {
  if (n < HOLD) return 1.0;
  if (n >= HOLD + FADE) return 0.0;
  return 0.5 + 0.5 * std::cos(PI * static_cast<double>(n - HOLD) / FADE);
}

}  // namespace

void start_input_tail(InputTail* t, int32_t channels, int32_t strategy) {
  std::memset(t, 0, sizeof *t);
  t->channels = std::clamp(channels, 1, QUARTET_MAX_CHANNELS);
  t->continues = strategy == ENCODER_PERCEPTUAL;
}

void keep_input(InputTail* t, const int16_t* pcm, int64_t frames) {
  if (!t->continues || frames <= 0) return;
  const int32_t ch = t->channels;
  const auto keep = static_cast<int32_t>(std::min<int64_t>(frames, TAIL_HISTORY));
  const int32_t old = std::min(t->recent_frames, TAIL_HISTORY - keep);
  std::memmove(t->recent, t->recent + (t->recent_frames - old) * ch,
               sizeof(int16_t) * static_cast<size_t>(old * ch));
  std::memcpy(t->recent + old * ch, pcm + (frames - keep) * ch,
              sizeof(int16_t) * static_cast<size_t>(keep * ch));
  t->recent_frames = old + keep;
}

void fill_after_end(InputTail* t, int16_t* out, int64_t frames) {
  const int32_t ch = t->channels;
  if (frames <= 0) return;
  if (!t->continues) {
    std::memset(out, 0, sizeof(int16_t) * static_cast<size_t>(frames * ch));
    return;
  }
  if (!t->started) {
    for (int32_t c = 0; c < ch; ++c) fit_channel(t, c);
    t->started = true;
  }
  for (int64_t n = 0; n < frames; ++n, ++t->made) {
    const double gain = fade_at(t->made);
    for (int32_t c = 0; c < ch; ++c) {
      const double v = next_value(t, c) * gain;
      out[n * ch + c] = static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
    }
  }
}

void take_block(InputTail* t, int16_t* block, int64_t frames) {
  keep_input(t, block, frames);
  fill_after_end(t, block + frames * t->channels, FRAME_SAMPLES - frames);
}

}  // namespace quartet
