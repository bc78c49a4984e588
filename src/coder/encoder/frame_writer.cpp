/*
 * Serialises a channel's record and places the bytes in the frame. emit_channel picks the
 * destination and write_channel_data runs the channel syntax walk, which calls back into Write for
 * each element. Channels have to be emitted in order, because channel_offset in the config carries
 * the position from one call to the next.
 */
#include "encoder/frame_writer.h"

#include <cstring>
#include <utility>

#include "channel_syntax.h"
#include "codec_config.h"
#include "encoder/bit_count.h"
#include "encoder/bit_writer.h"
#include "result.h"

namespace quartet {

namespace {

using syntax::Field;

// The channel syntax written from the record.
struct Write {
  BitWriter out;
  const CodecConfig* config;
  int32_t components;

  // The bias is taken off before writing: a value of 5 with bias 1 goes out as 4.
  void field(Field field, const int32_t& value, int32_t bias) {
    write_field(&out, static_cast<uint32_t>(value - bias), syntax::bits(field));
  }
  void constant(Field field, int32_t value) {
    write_field(&out, static_cast<uint32_t>(value), syntax::bits(field));
  }
  void implied(const int32_t&, int32_t) {}
  const TonalComponent* component(const ChannelState& r, const TonalGroup& group, int32_t block,
                                  int32_t i) {
    ++components;
    return &r.tonal_components[group.block_components[block][i]];
  }
  const CodeTable* table(syntax::Codes codes, int32_t table_set, int32_t wl) const {
    return syntax_code_table(config, codes, table_set, wl);  // writing checks that it is built
  }
  int32_t code_words(const CodeTable* table, const int32_t* values, int32_t count) {
    return write_code_words(table, values, count, &out);
  }
  void uncoded(const int32_t*, int32_t) {}
};

}  // namespace

int32_t write_channel_data(ChannelState* record, uint8_t* out, int32_t limit_bits) {
  Write w{BitWriter{out, 0, limit_bits, 0}, record->config, 0};
  if (syntax::walk_channel(w, std::as_const(*record)) == RC_FAIL) return RC_FAIL;
  // Recounted from what was written.
  if (record->num_tonal_groups != 0) record->num_tonal_components = w.components;
  return w.out.overflow != 0 ? RC_FAIL : w.out.position;
}

int32_t emit_channel(ChannelState* record, int32_t bits, uint8_t* frame) {
  CodecConfig* config = record->config;
  // Keeps used within the scratch buffer: 65536 bits fill its 8192 bytes exactly.
  if (bits < 0 || bits > 8 * REVERSAL_SCRATCH_BYTES) return RC_FAIL;
  // Rounds up to whole bytes, so 13 bits take 2.
  const int32_t used = (bits + 7) / 8;
  int32_t written;
  if (record->joint_second == 1) {
    // Channel 0 went first and ends at the channel offset.
    const int32_t end = config->channel_offset + used;
    if (end > config->frame_bytes) return RC_FAIL;
    uint8_t scratch[REVERSAL_SCRATCH_BYTES];
    // The whole of the last byte reaches the frame, including bits past the end of the data, so
    // none may be left indeterminate.
    std::memset(scratch, 0, static_cast<std::size_t>(used));
    written = write_channel_data(record, scratch, bits);
    if (written == RC_FAIL) return RC_FAIL;
    // With the offset at 100 and 3 bytes used, end is 103: scratch[0] lands in frame[102] and
    // scratch[2] in frame[100].
    for (int32_t i = 0; i < used; ++i) frame[end - 1 - i] = scratch[i];
    if (end < config->frame_bytes) {
      std::memset(frame + end, FILL_BYTE, static_cast<std::size_t>(config->frame_bytes - end));
    }
  } else {
    if (config->channel_offset + used > config->frame_bytes) return RC_FAIL;
    written = write_channel_data(record, frame + config->channel_offset, bits);
    if (written == RC_FAIL) return RC_FAIL;
  }
  record->used_bytes = used;
  // In joint mode the next channel follows directly on the bytes used; otherwise each channel
  // keeps its fixed slot. With 150 of 200 bytes used, the offset moves by 150 or by 200.
  config->channel_offset += config->stereo_mode == MODE_JOINT ? used : record->channel_bytes;
  return written;
}

}  // namespace quartet
