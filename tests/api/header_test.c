/* The public header compiles alone as C, and its calls link against the shared library. */
#include "quartet.h"

#include <stdio.h>

int main(void) {
  void *decoder = 0;
  int16_t pcm[2048];
  int32_t rc;
  if (OpenDecoder(&decoder) != 0) return 1;
  rc = mqInitDecoder(decoder, 2048, 2, MODE_SEPARATE, 384 * 8, 44100);
  if (rc != 0) return 2;
  rc = mqDecode(decoder, 0, 1, pcm); /* mode 1 before any frame: silence */
  if (rc != 0 || pcm[0] != 0 || pcm[2047] != 0) return 3;
  if (mqDecode(0, 0, 0, pcm) != E_NO_INSTANCE) return 4;
  mqFreeDecoder(decoder);
  CloseDecoder(decoder);
  puts("ok");
  return 0;
}
