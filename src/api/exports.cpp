// The ten exported functions: argument checks, the host's channel layout,
// scrambling, and the translation of internal results into result codes.
#include <cstring>

#include "api/bitrate_config.h"
#include "api/decoder_setup.h"
#include "api/encoder_setup.h"
#include "api/instances.h"
#include "api/rate_key.h"
#include "api/scramble.h"
#include "decoder/decoder.h"
#include "encoder/encoder.h"
#include "memory.h"
#include "quartet.h"
#include "result.h"

using namespace quartet;

namespace {

constexpr int32_t MAX_FLUSH_FRAMES = 8;  // the drain rule ends within three

// Both records begin with their kind; a handle of either kind can be asked.
bool is_kind(const void* handle, InstanceKind kind) {
  // Copies just the leading kind, so the record's real type need not be known yet. The handle must
  // not be null.
  InstanceKind first;
  std::memcpy(&first, handle, sizeof first);
  return first == kind;
}

// Null does not count as the other kind, which leaves each export its own answer for it: mqDecode
// gives E_NO_INSTANCE, mqEncode gives 0.
bool other_kind(const void* handle, InstanceKind kind) {
  return handle != nullptr && !is_kind(handle, kind);
}

// A construction answers RC_FAIL whatever went wrong; an allocation that
// failed meanwhile on this thread says that memory ran out.
int32_t construction_failure(uint64_t failures_before, int32_t otherwise) {
  // The caller reads the counter before it builds; any change since then means an allocation
  // failed on this thread.
  return mem_failures_on_this_thread() != failures_before ? E_OUTOFMEMORY : otherwise;
}

// `samples` counts all channels together: 1024 for mono, 2048 for stereo. The channel range is
// tested first, so the product stays small.
bool valid_layout(int32_t samples, int32_t channels) {
  return channels >= 1 && channels <= 2 && samples == channels * FRAME_SAMPLES;
}

// Releases what an encoder initialisation built, without flushing.
void release_encoder(EncoderInstance* inst) {
  // Also runs on a freshly opened, zero-filled record, and again on one already released. Clearing
  // each pointer after its free keeps a repeat from freeing it twice.
  inst->ready = 0;
  mem_free(inst->work_frame);
  inst->work_frame = nullptr;
  free_encoder_state(&inst->config);
  mem_free(inst->mono_buffer);
  inst->mono_buffer = nullptr;
}

// The cleared frame_buffer doubles as the decoder's "not initialised" mark, which mqDecode tests.
void release_decoder(DecoderInstance* inst) {
  mem_free(inst->frame_buffer);
  inst->frame_buffer = nullptr;
  mem_free(inst->mono_buffer);
  inst->mono_buffer = nullptr;
  destroy_decoder(&inst->config);
}

// The codec works on two channels, so mono input 5, 7 becomes 5, 5, 7, 7.
void duplicate_mono(const int16_t* in, int16_t* pairs) {
  for (int32_t i = 0; i < FRAME_SAMPLES; ++i) {
    pairs[2 * i] = in[i];
    pairs[2 * i + 1] = in[i];
  }
}

void take_left(const int16_t* pairs, int16_t* out) {
  for (int32_t i = 0; i < FRAME_SAMPLES; ++i) out[i] = pairs[2 * i];
}

}  // namespace

namespace quartet {

int32_t init_encoder_with_strategy(void* handle, int32_t samples, int32_t channels,
                                   int32_t stereo_mode, int32_t frame_bits, int32_t sample_rate,
                                   int32_t strategy) {
  if (other_kind(handle, InstanceKind::ENCODER)) return E_INVALIDARG;
  const EncoderStrategy* chosen = encoder_strategy(strategy);
  if (handle == nullptr || chosen == nullptr || !valid_layout(samples, channels) ||
      frame_bits == 0) {
    return E_ENCODER_SETUP;
  }
  auto* inst = static_cast<EncoderInstance*>(handle);
  // The old buffers must go before the memset, which would lose their pointers. The memset also
  // wipes the kind, hence its restoration, and gives build_encoder_config the zeroed config it
  // relies on.
  release_encoder(inst);
  std::memset(inst, 0, sizeof *inst);
  inst->kind = InstanceKind::ENCODER;
  const int32_t key = compute_rate_key(samples, channels, frame_bits, sample_rate);
  inst->num_channels = channels;
  inst->frame_counter = 0;
  inst->samples_per_call = samples;
  inst->work_frame = mem_new_zeroed<uint8_t>(WORK_FRAME_BYTES);
  // Every early return from here on leaves `ready` at 0. What was already allocated stays in the
  // record until the next initialisation or mqFreeEncoder releases it.
  if (inst->work_frame == nullptr) return E_OUTOFMEMORY;
  if (channels == 1) {
    inst->mono_buffer = mem_new_zeroed<int16_t>(2 * static_cast<std::size_t>(samples));
    if (inst->mono_buffer == nullptr) return E_OUTOFMEMORY;
  }
  const uint64_t failures = mem_failures_on_this_thread();
  if (build_encoder_config(key, stereo_mode, &inst->config, chosen, channels) != 0) {
    return construction_failure(failures, E_ENCODER_SETUP);
  }
  // The key is a rounded rate, so a slightly different frame size can select the same row. Only
  // the exact size passes: a 272-byte frame needs 2176 bits, and 2180 is refused.
  if (sample_rate != inst->config.sample_rate || inst->config.frame_bytes == 0 ||
      static_cast<int64_t>(frame_bits) != 8 * static_cast<int64_t>(inst->config.frame_bytes)) {
    return E_ENCODER_SETUP;
  }
  inst->ready = 1;
  return 0;
}

int32_t init_decoder_with_merge(void* handle, int32_t samples, int32_t channels,
                                int32_t stereo_mode, int32_t frame_bits, int32_t sample_rate,
                                int32_t merge) {
  // The null test must stay ahead of is_kind, which reads through the handle.
  if (handle == nullptr || !is_kind(handle, InstanceKind::DECODER) ||
      !valid_layout(samples, channels) || frame_bits % 8 != 0 ||
      (merge != MERGE_REFERENCE && merge != MERGE_PRECISE)) {
    return E_INVALIDARG;
  }
  auto* inst = static_cast<DecoderInstance*>(handle);
  // No memset is needed here: the release clears both buffer pointers, and build_decoder_config
  // clears the config.
  release_decoder(inst);
  const int32_t key = compute_rate_key(samples, channels, frame_bits, sample_rate);
  inst->num_channels = channels;
  inst->frame_bytes = frame_bits / 8;
  inst->pcm_frame_bytes = samples * 2;
  if (channels == 1) {
    inst->mono_buffer = mem_new_zeroed<int16_t>(2 * static_cast<std::size_t>(samples));
    if (inst->mono_buffer == nullptr) return E_OUTOFMEMORY;
  }
  const uint64_t failures = mem_failures_on_this_thread();
  if (build_decoder_config(key, stereo_mode, &inst->config) != 0) {
    return construction_failure(failures, E_INVALIDARG);
  }
  if (sample_rate != inst->config.sample_rate ||
      static_cast<int64_t>(frame_bits) != 8 * static_cast<int64_t>(inst->config.frame_bytes)) {
    return E_INVALIDARG;
  }
  // Must follow build_decoder_config, which would otherwise zero the choice.
  inst->config.merge = merge;
  // Allocated last because a non-null frame_buffer tells mqDecode that setup succeeded. Its zero
  // fill makes a repeat request before the first frame come out as silence.
  inst->frame_buffer = mem_new_zeroed<uint8_t>(static_cast<std::size_t>(inst->frame_bytes));
  return inst->frame_buffer != nullptr ? 0 : E_OUTOFMEMORY;
}

int32_t encoder_stereo_mode(const void* handle) {
  const auto* inst = static_cast<const EncoderInstance*>(handle);
  if (inst == nullptr || !is_kind(inst, InstanceKind::ENCODER)) return 0;
  return inst->ready ? inst->config.stereo_mode : 0;
}

// The match is exact, including case, and the result is the strategy number that
// init_encoder_with_strategy takes.
int32_t encoder_strategy_by_name(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t kind = 0; kind < ENCODER_STRATEGIES; ++kind) {
    if (std::strcmp(encoder_strategy(kind)->name, name) == 0) return kind;
  }
  return -1;
}

}  // namespace quartet

extern "C" {

QUARTET_API int32_t OpenEncoder(void** handle_out) noexcept {
  if (handle_out == nullptr) return E_OUTOFMEMORY;
  // The zero fill matters: the first initialisation releases the old contents before building, and
  // must find null pointers there.
  auto* inst = mem_new_zeroed<EncoderInstance>();
  if (inst != nullptr) inst->kind = InstanceKind::ENCODER;
  *handle_out = inst;
  return inst != nullptr ? 0 : E_OUTOFMEMORY;
}

QUARTET_API int32_t OpenDecoder(void** handle_out) noexcept {
  if (handle_out == nullptr) return E_OUTOFMEMORY;
  auto* inst = mem_new_zeroed<DecoderInstance>();
  if (inst != nullptr) inst->kind = InstanceKind::DECODER;
  *handle_out = inst;
  return inst != nullptr ? 0 : E_OUTOFMEMORY;
}

// Frees the record alone. Its buffers and codec state belong to mqFreeEncoder, which has to run
// first; the decoder pair works the same way.
QUARTET_API void CloseEncoder(void* handle) noexcept { mem_free(handle); }

QUARTET_API void CloseDecoder(void* handle) noexcept { mem_free(handle); }

QUARTET_API int32_t mqInitEncoder(void* handle, int32_t samples, int32_t channels,
                                  int32_t stereo_mode, int32_t frame_bits,
                                  int32_t sample_rate) noexcept {
  return init_encoder_with_strategy(handle, samples, channels, stereo_mode, frame_bits, sample_rate,
                                    ENCODER_REFERENCE);
}

QUARTET_API int32_t mqEncode(void* handle, const int16_t* pcm_in, uint8_t* frame_out) noexcept {
  if (other_kind(handle, InstanceKind::ENCODER)) return E_INVALIDARG;
  auto* inst = static_cast<EncoderInstance*>(handle);
  // An encoder that is not ready, or a null argument, yields 0 with frame_out left untouched.
  if (inst == nullptr || !inst->ready || pcm_in == nullptr || frame_out == nullptr) {
    return 0;
  }
  const int16_t* input = pcm_in;
  if (inst->num_channels == 1) {
    duplicate_mono(pcm_in, inst->mono_buffer);
    input = inst->mono_buffer;
  }
  encode_frame(input, inst->work_frame, &inst->config, 2 * FRAME_SAMPLES, inst->frame_counter);
  ++inst->frame_counter;
  // The length is passed in units of four bytes, so a 272-byte frame counts as 68.
  scramble_frame(inst->work_frame, frame_out, inst->config.frame_bytes / 4);
  return 0;
}

QUARTET_API int32_t mqFreeEncoder(void* handle) noexcept {
  if (other_kind(handle, InstanceKind::ENCODER)) return E_INVALIDARG;
  auto* inst = static_cast<EncoderInstance*>(handle);
  if (inst == nullptr) return 0;
  // A partly built configuration cannot run frames; it is only released.
  if (inst->ready) {
    // Drains the encoder with empty input until encode_frame reports a nonzero result; the cap
    // ends the loop in any case. The drained frames land in work_frame and are not handed out.
    for (int32_t i = 0; i < MAX_FLUSH_FRAMES; ++i) {
      const int32_t rc =
          encode_frame(nullptr, inst->work_frame, &inst->config, 0, inst->frame_counter);
      ++inst->frame_counter;
      if (rc != 0) break;
    }
  }
  release_encoder(inst);
  return 0;
}

QUARTET_API int32_t mqInitDecoder(void* handle, int32_t samples, int32_t channels,
                                  int32_t stereo_mode, int32_t frame_bits,
                                  int32_t sample_rate) noexcept {
  return init_decoder_with_merge(handle, samples, channels, stereo_mode, frame_bits, sample_rate,
                                 MERGE_REFERENCE);
}

// Mode 0 stores and decodes a new frame, mode 1 decodes the stored one again, and mode -1 makes
// output without a frame, leaving the stored one as it was.
QUARTET_API int32_t mqDecode(void* handle, const uint8_t* frame_in, int32_t mode,
                             int16_t* pcm_out) noexcept {
  if (other_kind(handle, InstanceKind::DECODER)) return E_INVALIDARG;
  auto* inst = static_cast<DecoderInstance*>(handle);
  if (inst == nullptr) return E_NO_INSTANCE;
  if (inst->frame_buffer == nullptr || pcm_out == nullptr || (mode == 0 && frame_in == nullptr)) {
    return E_DECODE_FAILED;
  }
  if (mode == 0) {
    // The same routine scrambles in mqEncode and unscrambles here.
    scramble_frame(frame_in, inst->frame_buffer, inst->frame_bytes / 4);
  } else if (mode == 1 && inst->frame_buffer[0] == 0) {
    // A stored frame that starts with a zero byte repeats as silence, without running the decoder.
    // The size is that of the host's layout: 2048 bytes for mono, 4096 for stereo.
    std::memset(pcm_out, 0, static_cast<std::size_t>(inst->pcm_frame_bytes));
    return 0;
  }
  // The decoder writes pairs, 2048 values, while a mono host provides room for 1024; hence the
  // detour through mono_buffer.
  int16_t* target = inst->num_channels == 1 ? inst->mono_buffer : pcm_out;
  const int32_t rc = mode == -1 ? decode_empty_frame(target, &inst->config)
                                : decode_frame(inst->frame_buffer, target, &inst->config);
  if (rc != 0) return E_DECODE_FAILED;
  if (inst->num_channels == 1) take_left(inst->mono_buffer, pcm_out);
  return 0;
}

QUARTET_API int32_t mqFreeDecoder(void* handle) noexcept {
  if (other_kind(handle, InstanceKind::DECODER)) return E_INVALIDARG;
  auto* inst = static_cast<DecoderInstance*>(handle);
  if (inst == nullptr) return 0;
  // The record itself survives, so the handle can be initialised again; until then mqDecode
  // answers E_DECODE_FAILED.
  release_decoder(inst);
  return 0;
}

}  // extern "C"
