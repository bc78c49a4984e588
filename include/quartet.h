/*
 * quartet: a perceptual audio codec for 16-bit PCM at 44100 Hz, one or two
 * channels, 1024 samples per channel per call, in fixed-size coded frames of
 * 96 to 1024 bytes (33 to 352 kbit/s).
 *
 * Calling order, for either direction:
 *   Open* -> mq*Init* -> mqEncode/mqDecode (once per frame) -> mqFree* -> Close*
 *
 * Every function may be called with a null handle; it then returns the
 * documented failure code or does nothing. Separate handles may be used on
 * separate threads at the same time; one handle serves one caller at a time.
 *
 * Coded frames cross this interface scrambled: each 32-bit little-endian word
 * is XORed with QUARTET_SCRAMBLE_WORD.
 */
#ifndef QUARTET_H
#define QUARTET_H

#include <stdint.h>

#if defined(_WIN32)
#define QUARTET_API __declspec(dllexport)
#elif defined(__GNUC__)
#define QUARTET_API __attribute__((visibility("default")))
#else
#define QUARTET_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. Failures have the top bit set, so they are negative as int32_t. */
#define QUARTET_OK 0
#define E_ENCODER_SETUP ((int32_t)0x80040245) /* mqInitEncoder rejected a parameter */
#define E_NO_INSTANCE ((int32_t)0x80040205)   /* mqDecode with a null handle */
#define E_DECODE_FAILED ((int32_t)0x80040206) /* mqDecode could not decode the frame */
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY ((int32_t)0x8007000E) /* a buffer could not be allocated */
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG ((int32_t)0x80070057) /* mqInitDecoder rejected a parameter */
#endif

/* Stereo modes for the initialisers; 0 selects the default of the bit rate
 * (joint below 105 kbit/s, separate from 105 kbit/s on). */
#ifndef MODE_SEPARATE
#define MODE_SEPARATE 2 /* two independently coded channels */
#endif
#ifndef MODE_JOINT
#define MODE_JOINT 18 /* a jointly coded channel pair */
#endif

/* The word that coded frames are XORed with, word by word, at this interface. */
#define QUARTET_SCRAMBLE_WORD 0x5EC0DA7Au

/* Opens an encoder handle and stores it in *handle_out (null on failure).
 * Returns 0 or E_OUTOFMEMORY. */
QUARTET_API int32_t OpenEncoder(void **handle_out);

/* Opens a decoder handle and stores it in *handle_out (null on failure).
 * Returns 0 or E_OUTOFMEMORY. */
QUARTET_API int32_t OpenDecoder(void **handle_out);

/* Releases a handle from OpenEncoder. Call mqFreeEncoder first. Null is ignored. */
QUARTET_API void CloseEncoder(void *handle);

/* Releases a handle from OpenDecoder. Call mqFreeDecoder first. Null is ignored. */
QUARTET_API void CloseDecoder(void *handle);

/* Initialises an encoder for one stream.
 *   samples     int16 samples per call, all channels: channels x 1024
 *   channels    1 or 2
 *   stereo_mode 0 (default of the rate), MODE_SEPARATE or MODE_JOINT
 *   frame_bits  coded frame size in bits: 8 x one of 96, 136, 192, 272, 304,
 *               384, 424, 512, 544, 608, 768, 848, 1024 bytes
 *   sample_rate 44100
 * Returns 0, E_ENCODER_SETUP or E_OUTOFMEMORY. Calling it again releases
 * what the previous call built. */
QUARTET_API int32_t mqInitEncoder(void *handle, int32_t samples, int32_t channels,
                                  int32_t stereo_mode, int32_t frame_bits,
                                  int32_t sample_rate);

/* Encodes one frame: pcm_in holds channels x 1024 interleaved int16 samples,
 * frame_out receives frame_bits / 8 bytes. The frame coded by call t carries
 * the audio of calls t - 2 and t - 1. Returns 0; does nothing on a handle
 * that is not initialised or with null buffers. */
QUARTET_API int32_t mqEncode(void *handle, const int16_t *pcm_in, uint8_t *frame_out);

/* Flushes the encoder's delayed audio (the frames are discarded) and releases
 * what mqInitEncoder built. Returns 0. */
QUARTET_API int32_t mqFreeEncoder(void *handle);

/* Initialises a decoder for one stream; the arguments are those of
 * mqInitEncoder. Returns 0, E_INVALIDARG or E_OUTOFMEMORY. */
QUARTET_API int32_t mqInitDecoder(void *handle, int32_t samples, int32_t channels,
                                  int32_t stereo_mode, int32_t frame_bits,
                                  int32_t sample_rate);

/* Decodes one frame into pcm_out (channels x 1024 interleaved int16).
 *   mode 0   decode frame_in (frame_bits / 8 bytes)
 *   mode 1   decode the frame held from the last mode-0 call again (frame_in
 *            is not read); silence if no frame was ever given
 *   mode -1  no frame: the decaying tail of the last frame, then silence
 * Returns 0, E_NO_INSTANCE for a null handle, or E_DECODE_FAILED (pcm_out is
 * then left untouched and the next good frame decodes normally). */
QUARTET_API int32_t mqDecode(void *handle, const uint8_t *frame_in, int32_t mode,
                             int16_t *pcm_out);

/* Releases what mqInitDecoder built. Returns 0. */
QUARTET_API int32_t mqFreeDecoder(void *handle);

#ifdef __cplusplus
}
#endif

#endif /* QUARTET_H */
