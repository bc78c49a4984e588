/* Runs the header's usage example on a short stereo signal of an odd length:
 * it must succeed, fill exactly the source's length and line up with it. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "quartet.h"

int32_t round_trip(const int16_t* pcm, uint64_t frames, int16_t* out);

enum { FRAMES = 20000 + 77, GUARD = 64, CHANNELS = 2 };

/* Squared error per channel value of out against pcm shifted by lag. */
static double error_at(const int16_t* pcm, const int16_t* out, int lag) {
  double sum = 0;
  long i;
  for (i = 4096; i < (FRAMES - 4096) * CHANNELS; ++i) {
    const double e = (double)pcm[i] - out[i + lag * CHANNELS];
    sum += e * e;
  }
  return sum;
}

int main(void) {
  int16_t* pcm = malloc(sizeof *pcm * FRAMES * CHANNELS);
  int16_t* out = malloc(sizeof *out * (FRAMES * CHANNELS + GUARD));
  long i;
  int rc = 0;
  if (!pcm || !out) return 1;
  for (i = 0; i < FRAMES; ++i) {
    pcm[2 * i] = (int16_t)(8000 * sin(i * 0.0713));
    pcm[2 * i + 1] = (int16_t)(6000 * sin(i * 0.1971 + 1));
  }
  for (i = 0; i < FRAMES * CHANNELS + GUARD; ++i) out[i] = 12345;
  if (round_trip(pcm, FRAMES, out) != QUARTET_OK) rc = 2;
  for (i = FRAMES * CHANNELS; rc == 0 && i < FRAMES * CHANNELS + GUARD; ++i)
    if (out[i] != 12345) rc = 3;                              /* written past the source's length */
  if (rc == 0 && out[FRAMES * CHANNELS - 1] == 12345) rc = 4; /* end not reached */
  /* Aligned: the error is far smaller at lag 0 than one sample either way. */
  if (rc == 0 && !(4 * error_at(pcm, out, 0) < error_at(pcm, out, 1) &&
                   4 * error_at(pcm, out, 0) < error_at(pcm, out, -1)))
    rc = 5;
  printf(rc == 0 ? "ok\n" : "failed: %d\n", rc);
  free(pcm);
  free(out);
  return rc;
}
