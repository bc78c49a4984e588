/**
 * @file quartet.h
 * @brief quartet: a perceptual audio codec for 16-bit PCM.
 *
 * The library codes one or two channels of 16-bit PCM at 44100 Hz, 1024
 * samples per channel per call, into coded frames of a fixed size: one of
 * thirteen sizes from 96 to 1024 bytes (33 to 352 kbit/s). A stream with two
 * channels is coded either as two separate channels or as a jointly coded
 * pair; one channel is carried as a pair of equal channels.
 *
 * @section order Calling order
 *
 * Either direction goes through the same five steps on one handle:
 *
 *   OpenEncoder  -> mqInitEncoder -> mqEncode  (once per frame) -> mqFreeEncoder -> CloseEncoder
 *   OpenDecoder  -> mqInitDecoder -> mqDecode  (once per frame) -> mqFreeDecoder -> CloseDecoder
 *
 * After the free function the handle may be initialised again for another
 * stream. Every function accepts a null handle: it then returns the failure
 * code documented for it, or does nothing. A handle of the other direction (a
 * decoder's given to an encoder function, or the reverse) is refused with
 * QUARTET_E_INVALIDARG and left as it was; the close functions release
 * either.
 *
 * @section memory Memory and ownership
 *
 * The open functions allocate the handle's record; the initialisers allocate
 * everything the stream needs (an encoder about 214 KiB, a decoder about
 * 158 KiB); the frame functions allocate nothing. The free functions release
 * what the initialiser built, the close functions the record. The library
 * never keeps a pointer to a caller's buffer beyond the call that received
 * it; buffers stay the caller's.
 *
 * @section threads Threads
 *
 * The library starts no threads. Separate handles may be used on separate
 * threads at the same time; one handle serves one caller at a time (calls on
 * one handle from several threads must be serialised by the caller).
 *
 * @section timing Delay and the end of a stream
 *
 * The frame that the encoder returns for call t carries the audio of calls
 * t - 2 and t - 1, and the filter bank adds 141 samples: decoder output sample
 * QUARTET_DELAY_SAMPLES + i is input sample i. To get all of a source of N
 * samples per channel out, encode it (the last call padded with zeros), then
 * quartet_flush_calls(N) calls of silence; quartet_frames_for_samples(N) is
 * the number of frames that gives. A decoder drops the first
 * QUARTET_DELAY_SAMPLES samples per channel of its output and keeps the next
 * N. mqFreeEncoder also flushes, but discards those frames.
 *
 * @section scrambling Coded frames are opaque
 *
 * Frames cross this interface scrambled: every 4-byte group, read as a
 * little-endian 32-bit word, is XORed with QUARTET_SCRAMBLE_WORD. This is not
 * protection (the word is public); it keeps the coded bytes a matter of the
 * library alone. The scrambled frame is the stored and transmitted form: a
 * host writes the bytes mqEncode gave it unchanged, and hands them to
 * mqDecode unchanged. A frame that was unscrambled, edited or cut is rejected
 * or decodes to the wrong sound; the remedy for a lost or damaged frame is
 * mqDecode mode -1, never repairing bytes.
 *
 * @section example Example
 *
 * A round trip of stereo audio at 132 kbit/s, aligned and of the source's
 * length. This example is compiled and run by the project's tests.
 *
 * @code
 * #include <quartet.h>
 *
 * // Codes `frames` sample frames of interleaved stereo at 132 kbit/s and
 * // decodes them into `out`, which receives exactly `frames` sample frames,
 * // aligned with `pcm`. Returns QUARTET_OK or a result code.
 * int32_t round_trip(const int16_t *pcm, uint64_t frames, int16_t *out) {
 *   enum { CHANNELS = 2, VALUES = CHANNELS * QUARTET_FRAME_SAMPLES };
 *   const int32_t kbps = 132, bits = 8 * quartet_frame_bytes_of_kbps(kbps);
 *   const uint64_t calls = quartet_frames_for_samples(frames);
 *   const uint64_t total = frames * CHANNELS, delay = QUARTET_DELAY_SAMPLES * CHANNELS;
 *   int16_t in[VALUES], dec[VALUES];
 *   uint8_t frame[QUARTET_MAX_FRAME_BYTES];
 *   uint64_t t, i;
 *   void *enc = 0, *decoder = 0;
 *   int32_t rc = OpenEncoder(&enc);
 *   if (rc == QUARTET_OK) rc = OpenDecoder(&decoder);
 *   if (rc == QUARTET_OK) rc = mqInitEncoder(enc, VALUES, CHANNELS, 0, bits, QUARTET_SAMPLE_RATE);
 *   // The decoder is told the mode that 0 stood for.
 *   if (rc == QUARTET_OK)
 *     rc = mqInitDecoder(decoder, VALUES, CHANNELS, quartet_default_stereo_mode(kbps), bits,
 *                        QUARTET_SAMPLE_RATE);
 *   for (t = 0; rc == QUARTET_OK && t < calls; ++t) {
 *     const uint64_t first = t * VALUES;  // of this call's values, counted from the start
 *     for (i = 0; i < VALUES; ++i)        // zeros behind the source flush the encoder
 *       in[i] = first + i < total ? pcm[first + i] : 0;
 *     mqEncode(enc, in, frame);
 *     if (mqDecode(decoder, frame, 0, dec) != QUARTET_OK)
 *       rc = mqDecode(decoder, 0, -1, dec);  // conceal a rejected frame
 *     for (i = 0; i < VALUES; ++i)        // drop the delay and the padding
 *       if (first + i >= delay && first + i - delay < total) out[first + i - delay] = dec[i];
 *   }
 *   mqFreeEncoder(enc);
 *   CloseEncoder(enc);
 *   mqFreeDecoder(decoder);
 *   CloseDecoder(decoder);
 *   return rc;
 * }
 * @endcode
 */
#ifndef QUARTET_H
#define QUARTET_H

#include <stdint.h>

#if defined(_WIN32)
/* The DLL's module-definition file names its exports; plain declarations
 * link against its import library and against the static core alike. */
#define QUARTET_API
#elif defined(__GNUC__)
#define QUARTET_API __attribute__((visibility("default")))
#else
#define QUARTET_API
#endif

/* To C++ callers the functions promise not to throw: no exception crosses
 * this interface. */
#ifdef __cplusplus
#define QUARTET_NOEXCEPT noexcept
#else
#define QUARTET_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** @name Version of this header and of the library built from it. */
/**@{*/
#define QUARTET_VERSION_MAJOR 0
#define QUARTET_VERSION_MINOR 1
#define QUARTET_VERSION_PATCH 0
#define QUARTET_STRINGIFY_(x) #x
#define QUARTET_VERSION_TEXT_(a, b, c) \
  QUARTET_STRINGIFY_(a) "." QUARTET_STRINGIFY_(b) "." QUARTET_STRINGIFY_(c)
/** "MAJOR.MINOR.PATCH" */
#define QUARTET_VERSION_STRING \
  QUARTET_VERSION_TEXT_(QUARTET_VERSION_MAJOR, QUARTET_VERSION_MINOR, QUARTET_VERSION_PATCH)
/**@}*/

/** @name The stream's fixed parameters. */
/**@{*/
#define QUARTET_SAMPLE_RATE 44100  /**< the only sample rate, in Hz */
#define QUARTET_FRAME_SAMPLES 1024 /**< samples per channel in one call */
#define QUARTET_MAX_CHANNELS 2
/** Samples per channel between encoder input and decoder output: two calls
 * plus the filter bank's 141. */
#define QUARTET_DELAY_SAMPLES 2189
#define QUARTET_RATE_COUNT 13        /**< entries of the rate table */
#define QUARTET_MAX_FRAME_BYTES 1024 /**< the largest coded frame */
/**@}*/

/** @name Result codes.
 * Failures have the top bit set, so they are negative as int32_t. */
/**@{*/
#define QUARTET_OK 0
/** mqInitEncoder rejected a parameter, or could not build its configuration
 * for a cause other than memory. */
#define QUARTET_E_ENCODER_SETUP ((int32_t)0x80040245)
/** mqDecode was given a null handle. */
#define QUARTET_E_NO_INSTANCE ((int32_t)0x80040205)
/** mqDecode could not decode the frame (or was called without an initialised
 * decoder, an output buffer, or a frame in mode 0). */
#define QUARTET_E_DECODE_FAILED ((int32_t)0x80040206)
/** An open function or an initialiser ran out of memory, wherever in the
 * build it happened. */
#define QUARTET_E_OUTOFMEMORY ((int32_t)0x8007000E)
/** mqInitDecoder rejected a parameter, or could not build its configuration
 * for a cause other than memory; or a function was given a handle of the
 * other direction. */
#define QUARTET_E_INVALIDARG ((int32_t)0x80070057)
/**@}*/

/** @name Stereo modes for the initialisers.
 * 0 asks for the default of the bit rate (quartet_default_stereo_mode). */
/**@{*/
#define QUARTET_MODE_SEPARATE 2 /**< two independently coded channels */
#define QUARTET_MODE_JOINT 18   /**< a jointly coded channel pair */
/**@}*/

/** The word that coded frames are XORed with, word by word, at this interface. */
#define QUARTET_SCRAMBLE_WORD 0x5EC0DA7Au

/* The short names of earlier versions. They are defined unconditionally, so
 * that a host's own macro of the same name with another value is reported by
 * the compiler instead of silently replacing this one; a host whose names
 * clash defines QUARTET_NO_SHORT_NAMES and uses the prefixed ones. */
#ifndef QUARTET_NO_SHORT_NAMES
#define MODE_SEPARATE QUARTET_MODE_SEPARATE
#define MODE_JOINT QUARTET_MODE_JOINT
#define E_ENCODER_SETUP QUARTET_E_ENCODER_SETUP
#define E_NO_INSTANCE QUARTET_E_NO_INSTANCE
#define E_DECODE_FAILED QUARTET_E_DECODE_FAILED
/* The system's winerror.h defines these two with the same values. */
#if !defined(_WIN32) || !defined(E_OUTOFMEMORY)
#define E_OUTOFMEMORY QUARTET_E_OUTOFMEMORY
#endif
#if !defined(_WIN32) || !defined(E_INVALIDARG)
#define E_INVALIDARG QUARTET_E_INVALIDARG
#endif
#endif

/** One entry of the rate table. */
typedef struct QuartetRate {
  int32_t kbps;        /**< the rate's name in kbit/s (rounded as the codec names it) */
  int32_t frame_bytes; /**< bytes of one coded frame, both channels together */
} QuartetRate;

/** The rate table, ascending.
 * @param index 0 .. QUARTET_RATE_COUNT - 1
 * @returns the entry, or {0, 0} for an index outside the table.
 * The names are not frame_bytes x 8 x 44100 / 1024 in every row: 544 bytes
 * is called 188 kbit/s, 608 bytes 210, 768 bytes 264 and 1024 bytes 352. */
static inline QuartetRate quartet_rate_at(int32_t index) {
  static const QuartetRate rates[QUARTET_RATE_COUNT] = {
      {33, 96},   {47, 136},  {66, 192},  {94, 272},  {105, 304}, {132, 384}, {146, 424},
      {176, 512}, {188, 544}, {210, 608}, {264, 768}, {292, 848}, {352, 1024}};
  const QuartetRate none = {0, 0};
  return index >= 0 && index < QUARTET_RATE_COUNT ? rates[index] : none;
}

/** @returns the frame size in bytes of a rate in kbit/s, or 0 when it is not
 * one of the table's. mqInit* take it as frame_bits = 8 x this. */
static inline int32_t quartet_frame_bytes_of_kbps(int32_t kbps) {
  int32_t i;
  for (i = 0; i < QUARTET_RATE_COUNT; ++i)
    if (quartet_rate_at(i).kbps == kbps) return quartet_rate_at(i).frame_bytes;
  return 0;
}

/** @returns the rate in kbit/s of a frame size in bytes, or 0 when it is not
 * one of the table's. */
static inline int32_t quartet_kbps_of_frame_bytes(int32_t frame_bytes) {
  int32_t i;
  for (i = 0; i < QUARTET_RATE_COUNT; ++i)
    if (quartet_rate_at(i).frame_bytes == frame_bytes) return quartet_rate_at(i).kbps;
  return 0;
}

/** @returns the stereo mode that a stereo_mode of 0 stands for at a rate:
 * QUARTET_MODE_JOINT below 105 kbit/s, QUARTET_MODE_SEPARATE from 105 kbit/s
 * on; 0 for a rate that is not one of the table's. A decoder must be
 * initialised with the mode the encoder used (the decoder itself works with
 * any). */
static inline int32_t quartet_default_stereo_mode(int32_t kbps) {
  if (quartet_frame_bytes_of_kbps(kbps) == 0) return 0;
  return kbps < 105 ? QUARTET_MODE_JOINT : QUARTET_MODE_SEPARATE;
}

/** @returns the number of encoder calls, and so of coded frames, that carry
 * all of a source of `samples` samples per channel out to the decoder: the
 * source's calls and the flush calls after them. */
static inline uint64_t quartet_frames_for_samples(uint64_t samples) {
  return (samples + QUARTET_DELAY_SAMPLES + QUARTET_FRAME_SAMPLES - 1) / QUARTET_FRAME_SAMPLES;
}

/** @returns the number of calls with silent input that must follow a source
 * of `samples` samples per channel (its last call padded with zeros) so that
 * the decoder's output reaches the source's end. */
static inline uint64_t quartet_flush_calls(uint64_t samples) {
  const uint64_t source_calls = (samples + QUARTET_FRAME_SAMPLES - 1) / QUARTET_FRAME_SAMPLES;
  return quartet_frames_for_samples(samples) - source_calls;
}

/** @returns a short English text for a result code ("success", "decoding
 * failed", ...); "unknown result code" for any other value. The text is
 * static: the caller neither frees nor changes it. */
static inline const char* quartet_strerror(int32_t code) {
  switch (code) {
    case QUARTET_OK:
      return "success";
    case QUARTET_E_ENCODER_SETUP:
      return "encoder parameters rejected";
    case QUARTET_E_NO_INSTANCE:
      return "no decoder instance";
    case QUARTET_E_DECODE_FAILED:
      return "decoding failed";
    case QUARTET_E_OUTOFMEMORY:
      return "out of memory";
    case QUARTET_E_INVALIDARG:
      return "decoder parameters rejected";
    default:
      return "unknown result code";
  }
}

/** Opens an encoder handle.
 * @param[out] handle_out receives the handle, or null when the allocation
 *             fails. Must not be null.
 * @returns QUARTET_OK, or QUARTET_E_OUTOFMEMORY (also for a null handle_out).
 * The handle is the caller's until CloseEncoder; next call mqInitEncoder. */
QUARTET_API int32_t OpenEncoder(void** handle_out) QUARTET_NOEXCEPT;

/** Opens a decoder handle.
 * @param[out] handle_out receives the handle, or null when the allocation
 *             fails. Must not be null.
 * @returns QUARTET_OK, or QUARTET_E_OUTOFMEMORY (also for a null handle_out).
 * The handle is the caller's until CloseDecoder; next call mqInitDecoder. */
QUARTET_API int32_t OpenDecoder(void** handle_out) QUARTET_NOEXCEPT;

/** Releases a handle from OpenEncoder (null is ignored). It does not release
 * what mqInitEncoder built: call mqFreeEncoder first. The handle is invalid
 * afterwards. */
QUARTET_API void CloseEncoder(void* handle) QUARTET_NOEXCEPT;

/** Releases a handle from OpenDecoder (null is ignored). It does not release
 * what mqInitDecoder built: call mqFreeDecoder first. The handle is invalid
 * afterwards. */
QUARTET_API void CloseDecoder(void* handle) QUARTET_NOEXCEPT;

/** Initialises an opened encoder for one stream.
 * @param handle      from OpenEncoder
 * @param samples     int16 values per call, all channels: channels x QUARTET_FRAME_SAMPLES
 * @param channels    1 or 2
 * @param stereo_mode 0 (quartet_default_stereo_mode of the rate), QUARTET_MODE_SEPARATE
 *                    or QUARTET_MODE_JOINT; with one channel it still chooses the
 *                    coding of the internal pair, and the decoder is told the same
 * @param frame_bits  coded frame size in bits: 8 x quartet_frame_bytes_of_kbps(rate)
 * @param sample_rate QUARTET_SAMPLE_RATE
 * @returns QUARTET_OK; QUARTET_E_ENCODER_SETUP for a null handle or any
 *          parameter outside the above; QUARTET_E_OUTOFMEMORY when memory
 *          runs out; QUARTET_E_INVALIDARG for a decoder handle. After a
 *          failure the handle is not initialised; mqFreeEncoder releases
 *          whatever the call built. Initialising an initialised handle again
 *          releases the previous stream first (its delayed audio is dropped,
 *          not flushed), except when the call is refused by its first checks
 *          (null handle, samples other than channels x QUARTET_FRAME_SAMPLES,
 *          channels outside 1..2, frame_bits 0): it then returns before
 *          touching the handle, and the previous stream goes on working. A
 *          refusal after those checks (a frame size or sample rate the codec
 *          does not have) leaves the handle uninitialised. */
QUARTET_API int32_t mqInitEncoder(void* handle, int32_t samples, int32_t channels,
                                  int32_t stereo_mode, int32_t frame_bits,
                                  int32_t sample_rate) QUARTET_NOEXCEPT;

/** Encodes one frame.
 * @param handle    an initialised encoder
 * @param pcm_in    `samples` interleaved int16 values (left, right, left, ...
 *                  for two channels); read only during the call
 * @param frame_out receives frame_bits / 8 bytes, the scrambled coded frame;
 *                  any alignment
 * @returns 0, or QUARTET_E_INVALIDARG for a decoder handle. With a null or
 *          uninitialised handle or a null buffer it does nothing (frame_out
 *          is not written).
 * The frame of call t carries the audio of calls t - 2 and t - 1; see the
 * section on delay above for the end of a stream. */
QUARTET_API int32_t mqEncode(void* handle, const int16_t* pcm_in,
                             uint8_t* frame_out) QUARTET_NOEXCEPT;

/** Ends an encoder's stream: flushes the delayed audio into frames that are
 * discarded, then releases what mqInitEncoder built. The handle may then be
 * initialised again or closed.
 * @returns 0 (also for a null handle, which does nothing), or
 *          QUARTET_E_INVALIDARG for a decoder handle. */
QUARTET_API int32_t mqFreeEncoder(void* handle) QUARTET_NOEXCEPT;

/** Initialises an opened decoder for one stream.
 * The arguments are those of mqInitEncoder and must describe the stream as
 * the encoder made it; stereo_mode must be the mode it coded with (0 stands
 * for the rate's default; a coded file records the mode).
 * @returns QUARTET_OK; QUARTET_E_INVALIDARG for a null handle, an encoder
 *          handle or any other parameter outside those of mqInitEncoder (a
 *          stereo_mode other than 0 and QUARTET_MODE_JOINT decodes as
 *          QUARTET_MODE_SEPARATE); QUARTET_E_OUTOFMEMORY when memory runs
 *          out. After a failure mqFreeDecoder releases whatever the call
 *          built. On an initialised handle it behaves as mqInitEncoder:
 *          refused by its first checks (null handle, the layout, frame_bits
 *          not a multiple of 8) it leaves the previous stream working;
 *          otherwise that stream is released first. */
QUARTET_API int32_t mqInitDecoder(void* handle, int32_t samples, int32_t channels,
                                  int32_t stereo_mode, int32_t frame_bits,
                                  int32_t sample_rate) QUARTET_NOEXCEPT;

/** Decodes one frame.
 * @param handle   an initialised decoder
 * @param frame_in mode 0: frame_bits / 8 bytes of a frame exactly as mqEncode
 *                 returned it (scrambled; any alignment). Not read in other modes
 *                 and may then be null.
 * @param mode     0: decode frame_in and hold it;
 *                 1: decode the held frame again (silence if none was ever given);
 *                 -1: a frame without data, for a frame that is lost or was
 *                 rejected: the decaying tail of the previous frames, then silence.
 * @param pcm_out  receives `samples` interleaved int16 values
 * @returns QUARTET_OK; QUARTET_E_NO_INSTANCE for a null handle;
 *          QUARTET_E_DECODE_FAILED for a frame the decoder rejects (pcm_out is
 *          then left untouched and decoding goes on with the next frame: call
 *          mode -1 to fill the gap), an uninitialised handle, a null pcm_out,
 *          or a null frame_in in mode 0; QUARTET_E_INVALIDARG for an encoder
 *          handle. */
QUARTET_API int32_t mqDecode(void* handle, const uint8_t* frame_in, int32_t mode,
                             int16_t* pcm_out) QUARTET_NOEXCEPT;

/** Releases what mqInitDecoder built. The handle may then be initialised
 * again or closed.
 * @returns 0 (also for a null handle, which does nothing), or
 *          QUARTET_E_INVALIDARG for an encoder handle. */
QUARTET_API int32_t mqFreeDecoder(void* handle) QUARTET_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* QUARTET_H */
