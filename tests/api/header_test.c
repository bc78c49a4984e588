/* The public header compiles alone as C, its helpers work there, and its calls
 * link against the shared library. */
#include <stdio.h>
#include <string.h>

#include "quartet.h"

/* Every failure has its own code, 1 to 4, 10 to 13 or 20 to 22, so the exit status alone tells
   which comparison failed. A new comparison needs an unused code. */
static int check_names(void) {
  /* The short names are the prefixed ones. */
  if (MODE_JOINT != QUARTET_MODE_JOINT || MODE_SEPARATE != QUARTET_MODE_SEPARATE) return 10;
  if (E_ENCODER_SETUP != QUARTET_E_ENCODER_SETUP || E_INVALIDARG != QUARTET_E_INVALIDARG ||
      E_OUTOFMEMORY != QUARTET_E_OUTOFMEMORY || E_NO_INSTANCE != QUARTET_E_NO_INSTANCE ||
      E_DECODE_FAILED != QUARTET_E_DECODE_FAILED)
    return 11;
  if (strcmp(QUARTET_VERSION_STRING, QUARTET_TEST_PROJECT_VERSION) != 0) return 12;
  if (QUARTET_E_DECODE_FAILED >= 0 || strcmp(quartet_strerror(QUARTET_OK), "success") != 0)
    return 13;
  return 0;
}

static int check_rates(void) {
  /* With 1024 samples per frame at 44100 Hz, 768 bytes are 768 * 8 * 44100 / 1024 = 264600 bits
     per second, hence 264. */
  if (quartet_frame_bytes_of_kbps(188) != 544 || quartet_kbps_of_frame_bytes(768) != 264) return 20;
  if (quartet_default_stereo_mode(94) != QUARTET_MODE_JOINT) return 21;
  /* 44100 samples fill 43 frames of 1024 and start a 44th; the expected 46 is two frames more. */
  if (quartet_flush_calls(0) != 3 || quartet_frames_for_samples(44100) != 46) return 22;
  return 0;
}

static int check_library(void) {
  void* decoder = 0;
  int16_t pcm[2 * QUARTET_FRAME_SAMPLES];
  int32_t rc;
  if (OpenDecoder(&decoder) != QUARTET_OK) return 1;
  rc = mqInitDecoder(decoder, 2 * QUARTET_FRAME_SAMPLES, 2, QUARTET_MODE_SEPARATE,
                     8 * quartet_frame_bytes_of_kbps(132), QUARTET_SAMPLE_RATE);
  if (rc != QUARTET_OK) return 2;
  rc = mqDecode(decoder, 0, 1, pcm); /* mode 1 before any frame: silence */
  /* The buffer starts uninitialised, so the zeros at its first and last value, 2 * 1024 - 1 =
     2047, have to come from the call. */
  if (rc != QUARTET_OK || pcm[0] != 0 || pcm[2047] != 0) return 3;
  if (mqDecode(0, 0, 0, pcm) != QUARTET_E_NO_INSTANCE) return 4;
  mqFreeDecoder(decoder);
  CloseDecoder(decoder);
  return 0;
}

int main(void) {
  int rc = check_names();
  if (rc == 0) rc = check_rates();
  if (rc == 0) rc = check_library();
  if (rc != 0) {
    printf("failed: %d\n", rc);
    return rc;
  }
  puts("ok");
  return 0;
}
