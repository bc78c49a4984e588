/* A host as a media program is one: it loads the shared library at run time
 * (LoadLibrary and GetProcAddress on Windows, dlopen and dlsym elsewhere),
 * finds the ten functions by name, and codes a set of signals at every rate
 * and stereo layout. It writes every coded frame and every decoded sample, so
 * that the builds of two systems can be compared byte for byte. It keeps the
 * library loaded until it exits: the C++ runtime inside the library holds a
 * buffer for exceptions (71 KiB) that unloading does not give back.
 * Usage: quartet_library_host LIBRARY FRAMES_OUT PCM_OUT */
#include <quartet.h>
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
typedef HMODULE Library;
static Library open_library(const char* path) { return LoadLibraryA(path); }
/* Copies the address of the named function into *slot, a function pointer of
 * `size` bytes; 0 when the library has no such name. */
static int find_function(Library library, const char* name, void* slot, size_t size) {
  FARPROC found = GetProcAddress(library, name);
  if (found == NULL) return 0;
  memcpy(slot, &found, size);
  return 1;
}
#else
#include <dlfcn.h>
typedef void* Library;
static Library open_library(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static int find_function(Library library, const char* name, void* slot, size_t size) {
  void* found = dlsym(library, name); /* POSIX: the bits of a function pointer */
  if (found == NULL) return 0;
  memcpy(slot, &found, size);
  return 1;
}
#endif

typedef int32_t (*OpenFunction)(void**);
typedef void (*CloseFunction)(void*);
typedef int32_t (*InitFunction)(void*, int32_t, int32_t, int32_t, int32_t, int32_t);
typedef int32_t (*EncodeFunction)(void*, const int16_t*, uint8_t*);
typedef int32_t (*FreeFunction)(void*);
typedef int32_t (*DecodeFunction)(void*, const uint8_t*, int32_t, int16_t*);

typedef struct Codec {
  OpenFunction open_encoder, open_decoder;
  CloseFunction close_encoder, close_decoder;
  InitFunction init_encoder, init_decoder;
  EncodeFunction encode;
  FreeFunction free_encoder, free_decoder;
  DecodeFunction decode;
} Codec;

#define FIND(library, name, slot)                                  \
  do {                                                             \
    if (!find_function(library, name, &(slot), sizeof(slot))) {    \
      fprintf(stderr, "library_host: %s is not exported\n", name); \
      return 0;                                                    \
    }                                                              \
  } while (0)

static int find_codec(Library library, Codec* codec) {
  FIND(library, "OpenEncoder", codec->open_encoder);
  FIND(library, "OpenDecoder", codec->open_decoder);
  FIND(library, "CloseEncoder", codec->close_encoder);
  FIND(library, "CloseDecoder", codec->close_decoder);
  FIND(library, "mqInitEncoder", codec->init_encoder);
  FIND(library, "mqInitDecoder", codec->init_decoder);
  FIND(library, "mqEncode", codec->encode);
  FIND(library, "mqFreeEncoder", codec->free_encoder);
  FIND(library, "mqFreeDecoder", codec->free_decoder);
  FIND(library, "mqDecode", codec->decode);
  return 1;
}

enum { CALLS = 24, SIGNALS = 3 };

/* Signals made of integer and basic floating-point arithmetic alone, so that
 * every system makes the same samples (no mathematical library involved). */
typedef struct Generator {
  uint32_t noise;
  double tone, tone_before; /* a resonator: y[n] = c y[n-1] - y[n-2] */
} Generator;

static int16_t clamp16(double x) {
  if (x > 32767.0) return 32767;
  if (x < -32768.0) return -32768;
  return (int16_t)(x < 0 ? x - 0.5 : x + 0.5);
}

static double next_noise(Generator* g) {
  g->noise = g->noise * 1664525u + 1013904223u;
  return (double)(g->noise >> 8) / 8388608.0 - 1.0;
}

/* Left and right of sample n of signal s. */
static void next_sample(int s, Generator* g, long n, double* left, double* right) {
  const double resonance = 1.9921; /* about 630 Hz at 44100 Hz */
  const double tone = resonance * g->tone - g->tone_before;
  g->tone_before = g->tone;
  g->tone = tone;
  switch (s) {
    case 0: /* a tone with a quieter second voice of noise */
      *left = 14000.0 * tone + 300.0 * next_noise(g);
      *right = 9000.0 * tone - 2000.0 * next_noise(g);
      break;
    case 1: /* bursts of noise over silence: attacks for the gain control */
      *left = (n % 3000) < 180 ? 30000.0 * next_noise(g) : 0.0;
      *right = (n % 2300) < 90 ? -24000.0 * next_noise(g) : 0.0;
      break;
    default: /* a full-scale square in opposite phases */
      *left = (n / 70) % 2 == 0 ? 32767.0 : -32768.0;
      *right = -*left;
      break;
  }
}

typedef struct Outputs {
  FILE *frames, *pcm;
} Outputs;

/* Encodes one signal in one layout, then decodes what it made, with a held
 * frame repeated and two frames without data at the end. Returns 0 on any
 * failure of the interface. */
static int code_stream(const Codec* c, const Outputs* out, int signal, int channels, int kbps,
                       int32_t mode) {
  const int32_t values = channels * QUARTET_FRAME_SAMPLES;
  const int32_t bytes = quartet_frame_bytes_of_kbps(kbps);
  const int32_t decoder_mode = mode != 0 ? mode : quartet_default_stereo_mode(kbps);
  static uint8_t frames[CALLS][QUARTET_MAX_FRAME_BYTES];
  int16_t pcm[2 * QUARTET_FRAME_SAMPLES];
  Generator g = {12345u + (uint32_t)signal, 0.0, 0.0};
  void *enc = NULL, *dec = NULL;
  long n = 0;
  int t, i, ok = 1;
  g.tone = 0.05; /* the resonator's starting swing */
  if (c->open_encoder(&enc) != QUARTET_OK || c->open_decoder(&dec) != QUARTET_OK) return 0;
  if (c->init_encoder(enc, values, channels, mode, 8 * bytes, QUARTET_SAMPLE_RATE) != QUARTET_OK ||
      c->init_decoder(dec, values, channels, decoder_mode, 8 * bytes, QUARTET_SAMPLE_RATE) !=
          QUARTET_OK) {
    ok = 0;
  }
  for (t = 0; ok && t < CALLS; ++t) {
    for (i = 0; i < QUARTET_FRAME_SAMPLES; ++i, ++n) {
      double left, right;
      next_sample(signal, &g, n, &left, &right);
      if (channels == 1) {
        pcm[i] = clamp16(left);
      } else {
        pcm[2 * i] = clamp16(left);
        pcm[2 * i + 1] = clamp16(right);
      }
    }
    c->encode(enc, pcm, frames[t]);
    fwrite(frames[t], 1, (size_t)bytes, out->frames);
  }
  for (t = 0; ok && t < CALLS + 3; ++t) {
    const int32_t call_mode = t < CALLS ? 0 : (t == CALLS ? 1 : -1);
    const int32_t rc = c->decode(dec, t < CALLS ? frames[t] : NULL, call_mode, pcm);
    if (rc != QUARTET_OK) {
      fprintf(stderr, "library_host: frame %d: %s\n", t, quartet_strerror(rc));
      ok = 0;
    }
    fwrite(pcm, sizeof(int16_t), (size_t)values, out->pcm);
  }
  if (c->free_encoder(enc) != QUARTET_OK || c->free_decoder(dec) != QUARTET_OK) ok = 0;
  c->close_encoder(enc);
  c->close_decoder(dec);
  return ok;
}

int main(int argc, char** argv) {
  static const int32_t modes[] = {0, QUARTET_MODE_SEPARATE, QUARTET_MODE_JOINT};
  Library library;
  Codec codec;
  Outputs out;
  int signal, r, m, streams = 0, ok = 1;
  if (argc != 4) {
    fprintf(stderr, "usage: %s LIBRARY FRAMES_OUT PCM_OUT\n", argv[0]);
    return 2;
  }
  library = open_library(argv[1]);
  if (library == NULL) {
    fprintf(stderr, "library_host: cannot load %s\n", argv[1]);
    return 1;
  }
  if (!find_codec(library, &codec)) return 1;
  out.frames = fopen(argv[2], "wb");
  out.pcm = fopen(argv[3], "wb");
  if (out.frames == NULL || out.pcm == NULL) {
    fprintf(stderr, "library_host: cannot create the outputs\n");
    return 1;
  }
  for (signal = 0; signal < SIGNALS; ++signal) {
    for (r = 0; r < QUARTET_RATE_COUNT; ++r) {
      const int kbps = quartet_rate_at(r).kbps;
      for (m = 0; m < 3; ++m, ++streams) ok &= code_stream(&codec, &out, signal, 2, kbps, modes[m]);
      ok &= code_stream(&codec, &out, signal, 1, kbps, 0);
      ++streams;
    }
  }
  if (fclose(out.frames) != 0 || fclose(out.pcm) != 0) ok = 0;
  printf("%d streams coded%s\n", streams, ok ? "" : ", with failures");
  return ok ? 0 : 1;
}
