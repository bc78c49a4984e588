// Writes a short music-like stereo clip for the demo: a chord progression, a
// melody and percussive clicks, at 44100 Hz in 16-bit WAV.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

// Computes each sample from its time t and writes the clip in one go. main sums the three voices
// with different weights left and right, fades and clamps the result, and hands the finished
// buffer to libsndfile. The voices keep no state between samples except the noise word, which main
// owns and seeds with 1, so the clicks repeat from run to run.
constexpr int RATE = 44100;
constexpr double SECONDS = 8.0;
constexpr double BEAT = 0.25;  // seconds per eighth note at 120 bpm
constexpr double TWO_PI = 2.0 * std::numbers::pi;

// Equal temperament around MIDI note 69 at 440 Hz: note 57 is twelve steps lower and gives 220 Hz.
double note_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// C, A minor, F, G: two seconds each.
double chord(double t) {
  static const int CHORDS[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  const int* notes = CHORDS[int(t / 2.0) % 4];
  // The swell restarts from zero with each chord, which hides the jump where the notes change.
  const double swell = 1.0 - std::exp(-std::fmod(t, 2.0) * 6.0);
  double v = 0;
  for (int k = 0; k < 3; ++k) {
    const double f = note_hz(notes[k] - 12);
    v += std::sin(TWO_PI * f * t) + 0.3 * std::sin(TWO_PI * 2 * f * t);
  }
  return 0.08 * swell * v;
}

double melody(double t) {
  static const int TUNE[16] = {72, 74, 76, 79, 76, 74, 72, 69, 72, 74, 76, 77, 79, 77, 76, 74};
  const double since = std::fmod(t, 2 * BEAT);
  const double f = note_hz(TUNE[int(t / (2 * BEAT)) % 16]);
  const double envelope = std::exp(-since * 5.0) * (1.0 - std::exp(-since * 200.0));
  const double vibrato = 0.004 * std::sin(TWO_PI * 5.0 * t);
  return 0.22 * envelope *
         (std::sin(TWO_PI * f * t * (1.0 + vibrato)) + 0.25 * std::sin(TWO_PI * 3 * f * t));
}

// A kick on every beat, a noise click between.
double percussion(double t, unsigned& noise) {
  const double since = std::fmod(t, BEAT);
  const bool kick = int(t / BEAT) % 2 == 0;
  // The state steps on each sample, kicks included. Unsigned overflow wraps, and reading the word
  // as signed spreads white from -1 to just under 1.
  noise = noise * 1664525u + 1013904223u;
  const double white = double(int(noise)) / 2147483648.0;
  if (kick)
    return 0.5 * std::exp(-since * 30.0) *
           std::sin(TWO_PI * (50.0 + 120.0 * std::exp(-since * 40.0)) * since);
  return 0.18 * std::exp(-since * 120.0) * white;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.wav\n", argv[0]);
    return 2;
  }
  const int frames = int(SECONDS * RATE);
  std::vector<short> pcm(size_t(frames) * 2);
  unsigned noise = 1;
  for (int i = 0; i < frames; ++i) {
    const double t = double(i) / RATE;
    const double c = chord(t), m = melody(t), p = percussion(t, noise);
    // Stays 1 until 7.5 s, then falls in a line: at 7.75 s it is 0.5.
    const double fade = std::fmin(1.0, (SECONDS - t) / 0.5);
    const double left = fade * (c + 0.8 * m + 0.9 * p), right = fade * (0.9 * c + m + 0.7 * p);
    // Clamped before scaling, because a sum beyond full scale would not fit a short.
    pcm[size_t(i) * 2] = short(std::lrint(std::fmax(-1.0, std::fmin(1.0, left)) * 32767.0));
    pcm[size_t(i) * 2 + 1] = short(std::lrint(std::fmax(-1.0, std::fmin(1.0, right)) * 32767.0));
  }
  SF_INFO info{};
  info.samplerate = RATE;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
  if (!file) {
    std::fprintf(stderr, "%s: %s\n", argv[1], sf_strerror(nullptr));
    return 1;
  }
  const bool written = sf_writef_short(file, pcm.data(), frames) == frames;
  // sf_close comes first in the test, so the file is closed even after a short write.
  return sf_close(file) == 0 && written ? 0 : 1;
}
