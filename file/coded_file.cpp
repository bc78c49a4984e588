/*
 * Writes and reads coded frames inside a RIFF/WAVE file. Writing goes through begin_coded_file,
 * write_coded_frame for each frame and finish_coded_file; CodedWriter carries the field offsets,
 * the byte count and the running checksums between them, so that sizes unknown at the start can be
 * patched at the end. Reading starts with open_coded_file, which leaves the file at the first
 * frame; read_coded_frame then sums what it reads, and check_coded_frames compares those sums with
 * the stored ones. Sizes too large for 32 bits move to a ds64 chunk, and their own fields hold
 * 0xFFFFFFFF.
 */
#include "coded_file.h"

#include <algorithm>
#include <cstring>

#include "ds64_chunk.h"
#include "frame_checksums.h"
#include "little_endian.h"
#include "output_seek.h"
#include "quartet.h"
#include "tag_chunk.h"

namespace quartet {

// put_fmt_body copies these bytes as they stand and parse_fmt compares all 16, so a change here
// turns files already written into "not a quartet file".
const uint8_t QUARTET_SUBFORMAT_GUID[16] = {0x5B, 0x95, 0x2D, 0x75, 0x30, 0x7A, 0x1C, 0x48,
                                            0xB2, 0x35, 0x86, 0x74, 0xDA, 0x60, 0x77, 0x18};

namespace {

constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
constexpr uint16_t EXTENSION_BYTES = 30;  // 22 of the extensible record + 8 of ours
constexpr uint32_t SPEAKER_FRONT_CENTER = 0x4;
constexpr uint32_t SPEAKER_FRONT_LEFT_RIGHT = 0x3;

// Offsets of the patched fields from the start of the file; with the room for
// 64-bit sizes (ds64, or JUNK holding its place) everything after "WAVE" moves
// by SIZES64_BYTES.
constexpr int64_t RIFF_SIZE_AT = 4;
constexpr int64_t SIZES64_AT = 12;
constexpr int64_t SIZES64_BYTES = DS64_CHUNK_BYTES;
// 12 bytes up to "WAVE", 8 + 48 of the fmt chunk and 8 of the fact chunk's header: 76, or 112 with
// the 36 bytes for 64-bit sizes.
constexpr int64_t FACT_VALUE_AT = 12 + 8 + FMT_CHUNK_BYTES + 8;
constexpr uint64_t UNKNOWN64 = UINT64_MAX;  // a ds64 size "until the end of the stream"
// An unknown sample count goes into ds64 as it is.
static_assert(LENGTH_UNKNOWN == UNKNOWN64);

// Saturates instead of wrapping: 0xFFFFFFFE is stored as it is, 0xFFFFFFFF and all above become
// the marker. LENGTH_UNKNOWN ends as the marker too, so callers pass it without a test.
uint32_t size_field(uint64_t value) {
  return value < RIFF_SIZE_STREAMING ? uint32_t(value) : RIFF_SIZE_STREAMING;
}

// The comparisons are strict because 0xFFFFFFFF is the marker and cannot stand for a real size. An
// unknown source length counts as fitting, since its 32-bit field can say so with the marker.
bool fits_32_bits(uint64_t riff_bytes, uint64_t data_bytes, uint64_t source_frames) {
  return riff_bytes < RIFF_SIZE_STREAMING && data_bytes < RIFF_SIZE_STREAMING &&
         (source_frames == LENGTH_UNKNOWN || source_frames < RIFF_SIZE_STREAMING);
}

}  // namespace

uint64_t coded_frames_for(const CodedFormat& format) {
  // In two parts, so that no length overflows.
  const uint64_t frame = QUARTET_FRAME_SAMPLES;
  // Samples and delay together are rounded up to whole frames. With frames of F samples, a source
  // of 2F + 1 and no delay give 2 + (1 + F - 1) / F = 3. LENGTH_UNKNOWN would be counted like any
  // number, so callers test for it first.
  return format.source_frames / frame +
         (format.source_frames % frame + uint64_t(format.encoder_delay) + frame - 1) / frame;
}

namespace {

// The coded size of a source of known length, header aside.
uint64_t coded_bytes_for(const CodedFormat& format) {
  return coded_frames_for(format) * uint64_t(format.frame_bytes);
}

// Fills the 48 bytes at `p`: the common WAVE fields, the extensible record from 18 to 39, then
// version, stereo mode and delay from 40 to 47. parse_fmt reads at the same offsets, so the two
// must change together.
void put_fmt_body(uint8_t* p, const CodedFormat& format) {
  // Half the divisor is added first, which rounds to the nearest byte instead of down; the product
  // is taken in 64 bits.
  const uint32_t bytes_per_second =
      uint32_t((int64_t(format.frame_bytes) * QUARTET_SAMPLE_RATE + QUARTET_FRAME_SAMPLES / 2) /
               QUARTET_FRAME_SAMPLES);
  put_u16(p + 0, WAVE_FORMAT_EXTENSIBLE);
  put_u16(p + 2, uint32_t(format.channels));
  put_u32(p + 4, QUARTET_SAMPLE_RATE);
  put_u32(p + 8, bytes_per_second);
  put_u16(p + 12, uint32_t(format.frame_bytes));  // block alignment: one frame
  put_u16(p + 14, 0);                             // bits per sample: not PCM
  put_u16(p + 16, EXTENSION_BYTES);
  put_u16(p + 18, QUARTET_FRAME_SAMPLES);  // samples per block
  // Every channel count but 1 gets the stereo mask. parse_fmt does not read the mask back, it goes
  // by the count at offset 2.
  put_u32(p + 20, format.channels == 1 ? SPEAKER_FRONT_CENTER : SPEAKER_FRONT_LEFT_RIGHT);
  std::memcpy(p + 24, QUARTET_SUBFORMAT_GUID, 16);
  put_u16(p + 40, CODED_FILE_VERSION);
  put_u16(p + 42, uint32_t(format.stereo_mode));
  put_u32(p + 44, uint32_t(format.encoder_delay));
}

// Leaves the file position just after the value, so finish_coded_file must seek to the end once
// its patches are done. `offset` counts from the start of the stream, hence the riff_offset that
// callers add.
bool write_u32_at(FILE* file, int64_t offset, uint32_t value) {
  uint8_t bytes[4];
  put_u32(bytes, value);
  return fseeko(file, offset, SEEK_SET) == 0 && fwrite(bytes, 1, 4, file) == 4;
}

bool read_exact(FILE* file, uint8_t* p, size_t n) { return fread(p, 1, n, file) == n; }

// A seek past the end succeeds, so in a seekable file a chunk cut short shows only at the next
// read, while a pipe fails here. Lengths above INT64_MAX do not fit a signed offset and are read
// through instead.
bool skip_bytes(CodedReader& reader, uint64_t n) {
  if (reader.seekable && n <= uint64_t(INT64_MAX))
    return fseeko(reader.file, off_t(n), SEEK_CUR) == 0;
  uint8_t scratch[4096];
  while (n > 0) {
    const size_t step = n < sizeof scratch ? size_t(n) : sizeof scratch;
    if (!read_exact(reader.file, scratch, step)) return false;
    n -= step;
  }
  return true;
}

// The checks run from the general to the particular, so that `why` names the first thing that is
// wrong: not this format, then another version, then a damaged header.
bool parse_fmt(CodedReader& reader, uint32_t size, std::string& why) {
  uint8_t p[FMT_CHUNK_BYTES] = {};
  // At most 48 bytes are kept; the rest is skipped together with the pad byte that follows an odd
  // size. A chunk of 51 bytes gives 48 read and 3 + 1 skipped.
  const uint32_t kept = size < FMT_CHUNK_BYTES ? size : FMT_CHUNK_BYTES;
  if (!read_exact(reader.file, p, kept) ||
      !skip_bytes(reader, uint64_t(size - kept) + (size & 1))) {
    why = "damaged quartet header (truncated format chunk)";
    return false;
  }
  // The GUID ends at byte 39, so fewer than 40 bytes cannot show that the file is one of ours.
  if (kept < 40 || get_u16(p) != WAVE_FORMAT_EXTENSIBLE || get_u16(p + 16) < 22 ||
      std::memcmp(p + 24, QUARTET_SUBFORMAT_GUID, 16) != 0) {
    why = "not a quartet file";
    return false;
  }
  if (kept < 42 || get_u16(p + 16) < EXTENSION_BYTES) {
    why = "damaged quartet header (short format chunk)";
    return false;
  }
  // The version is judged before the full 48 bytes are asked for: a file of another version with a
  // shorter chunk is then reported by its version and not as damaged.
  reader.version = uint16_t(get_u16(p + 40));
  if (reader.version != CODED_FILE_VERSION) {
    why = "quartet file version " + std::to_string(reader.version) + " is not supported";
    return false;
  }
  if (kept < FMT_CHUNK_BYTES) {
    why = "damaged quartet header (short format chunk)";
    return false;
  }
  CodedFormat& format = reader.format;
  format.channels = int32_t(get_u16(p + 2));
  format.frame_bytes = int32_t(get_u16(p + 12));
  format.stereo_mode = int32_t(get_u16(p + 42));
  // Stays unsigned until it has passed the range check. Cast first, 0xFFFFFFFF would be -1 and
  // slip under the maximum.
  const uint32_t delay = get_u32(p + 44);
  // Later code relies on these ranges: frame_bytes is a divisor in declared_frame_count and the
  // length of each read, so a size that belongs to no bitrate must stop here.
  if (format.channels < 1 || format.channels > 2 ||
      get_u32(p + 4) != uint32_t(QUARTET_SAMPLE_RATE) ||
      quartet_kbps_of_frame_bytes(format.frame_bytes) == 0 ||
      (format.stereo_mode != MODE_JOINT && format.stereo_mode != MODE_SEPARATE) ||
      delay > uint32_t(MAX_ENCODER_DELAY)) {
    why = "damaged quartet header (impossible parameters)";
    return false;
  }
  format.encoder_delay = int32_t(delay);
  return true;
}

// A malformed body is no reason to refuse the audio: the tags are marked damaged.
bool read_tags(CodedReader& reader, uint32_t size) {
  // open_coded_file lets through no size above TAG_CHUNK_MAX_BYTES, which bounds this allocation.
  // A false result means that the bytes could not be read, not that they made no sense.
  std::string body(size, '\0');
  if (!read_exact(reader.file, reinterpret_cast<uint8_t*>(body.data()), size) ||
      !skip_bytes(reader, size & 1))
    return false;
  if (!decode_tag_chunk(reinterpret_cast<const uint8_t*>(body.data()), size, reader.tags))
    reader.tags_damaged = true;
  return true;
}

}  // namespace

// Builds the whole header in memory, writes it in one go and notes in `writer` where
// finish_coded_file has to patch. The offsets count from riff_offset, so the file may begin in the
// middle of a stream. It also resets the byte count and the checksums, and so comes before the
// first frame.
bool begin_coded_file(CodedWriter& writer, FILE* file, const CodedFormat& format,
                      const std::string& tag_chunk) {
  writer.file = file;
  writer.frame_bytes = format.frame_bytes;
  writer.data_bytes = 0;
  writer.checksums = FrameChecksums{};
  writer.riff_offset = ftello(file);
  // A stream without a descriptor (a host's own I/O) is as seekable as it says.
  const int fd = fileno(file);
  // A position that can be told does not prove that earlier bytes can be rewritten, so the
  // descriptor is asked as well and a seek to the present position is tried.
  writer.seekable = writer.riff_offset >= 0 && (fd < 0 || can_patch_output(fd)) &&
                    fseeko(file, writer.riff_offset, SEEK_SET) == 0;
  if (!writer.seekable) writer.riff_offset = 0;

  // A known length gives the sizes at once, the checksum chunk counted: a
  // stream then has them too, and its readers find where the frames end.
  const bool known = format.source_frames != LENGTH_UNKNOWN;
  const uint64_t data_bytes = known ? coded_bytes_for(format) : UNKNOWN64;
  // Id and size take 8 bytes, and the body is padded to an even length: 5 bytes of tags take 8 + 5
  // + 1 = 14.
  const size_t tag_bytes = tag_chunk.empty() ? 0 : 8 + tag_chunk.size() + (tag_chunk.size() & 1);
  // The 64-bit form makes the header itself longer, so the choice of form would depend on its own
  // result. Counting the 36 bytes in either case avoids that: 76 + 36 + 4 + 8 = 124 without tags.
  const uint64_t most_header = uint64_t(FACT_VALUE_AT + SIZES64_BYTES + 4 + 8) + tag_bytes;
  const uint64_t riff_bytes =
      known ? most_header - 8 + data_bytes + checksum_chunk_bytes(coded_frames_for(format))
            : UNKNOWN64;
  // A known length beyond the 32-bit fields takes the 64-bit form at once; a
  // file of unknown length keeps room for it, to be taken if the file grows.
  const bool long_known = known && !fits_32_bits(riff_bytes, data_bytes, format.source_frames);
  writer.sized64 = long_known;
  // A known length that fits in 32 bits needs no room, and an output that cannot seek could not
  // fill it in later.
  writer.sizes64_room = long_known || (writer.seekable && !known);
  const int64_t shift = writer.sizes64_room ? SIZES64_BYTES : 0;
  writer.fact_at = FACT_VALUE_AT + shift;
  const int64_t tags_at = writer.fact_at + 4;
  writer.data_size_at = tags_at + int64_t(tag_bytes) + 4;
  writer.header_bytes = writer.data_size_at + 4;
  writer.announced_data_bytes = data_bytes;
  // Now that the layout is settled, the size is taken from the real header length. A RIFF size
  // leaves out the 8 bytes of its own id and size field.
  const uint64_t real_riff = known ? uint64_t(writer.header_bytes) - 8 + data_bytes +
                                         checksum_chunk_bytes(coded_frames_for(format))
                                   : UNKNOWN64;
  // Filled with zeros, so the JUNK body and the pad byte after tags of odd length need no step of
  // their own.
  std::string bytes(size_t(writer.header_bytes), '\0');
  uint8_t* header = reinterpret_cast<uint8_t*>(bytes.data());
  std::memcpy(header, long_known ? "RF64" : "RIFF", 4);
  put_u32(header + 4, long_known ? RIFF_SIZE_STREAMING : size_field(real_riff));
  std::memcpy(header + 8, "WAVE", 4);
  if (long_known) {
    put_ds64_chunk(header + SIZES64_AT, real_riff, data_bytes, format.source_frames);
  } else if (writer.sizes64_room) {
    // open_coded_file skips JUNK like any chunk it does not know. The body is as long as that of
    // ds64, so patch_sizes64 can write over it without moving what follows.
    std::memcpy(header + SIZES64_AT, "JUNK", 4);
    put_u32(header + SIZES64_AT + 4, DS64_BODY_BYTES);
  }
  std::memcpy(header + 12 + shift, "fmt ", 4);
  put_u32(header + 16 + shift, FMT_CHUNK_BYTES);
  put_fmt_body(header + 20 + shift, format);
  std::memcpy(header + writer.fact_at - 8, "fact", 4);
  put_u32(header + writer.fact_at - 4, 4);
  put_u32(header + writer.fact_at,
          long_known ? RIFF_SIZE_STREAMING : size_field(format.source_frames));
  if (!tag_chunk.empty()) {
    std::memcpy(header + tags_at, "tags", 4);
    put_u32(header + tags_at + 4, uint32_t(tag_chunk.size()));
    std::memcpy(header + tags_at + 8, tag_chunk.data(), tag_chunk.size());
  }
  std::memcpy(header + writer.data_size_at - 4, "data", 4);
  put_u32(header + writer.data_size_at, long_known ? RIFF_SIZE_STREAMING : size_field(data_bytes));
  return fwrite(header, 1, bytes.size(), file) == bytes.size();
}

bool write_coded_frame(CodedWriter& writer, const uint8_t* frame) {
  if (fwrite(frame, 1, size_t(writer.frame_bytes), writer.file) != size_t(writer.frame_bytes))
    return false;
  // Count and checksum advance only after the whole frame went out, so both describe the same
  // frames when finish_coded_file uses them.
  writer.data_bytes += uint64_t(writer.frame_bytes);
  add_frame_checksum(writer.checksums, frame, size_t(writer.frame_bytes));
  return true;
}

namespace {

// Sizes past 32 bits go into ds64, and the fields they stand for say 0xFFFFFFFF.
bool patch_sizes64(const CodedWriter& writer, uint64_t riff_bytes, uint64_t source_frames) {
  uint8_t sizes[SIZES64_BYTES];
  put_ds64_chunk(sizes, riff_bytes, writer.data_bytes, source_frames);
  FILE* file = writer.file;
  // Needs sizes64_room: the 36 bytes at offset 12 hold JUNK or an earlier ds64 then, and the start
  // of the fmt chunk otherwise.
  return fseeko(file, writer.riff_offset, SEEK_SET) == 0 && fwrite("RF64", 1, 4, file) == 4 &&
         write_u32_at(file, writer.riff_offset + RIFF_SIZE_AT, RIFF_SIZE_STREAMING) &&
         fseeko(file, writer.riff_offset + SIZES64_AT, SEEK_SET) == 0 &&
         fwrite(sizes, 1, sizeof sizes, file) == sizeof sizes &&
         write_u32_at(file, writer.riff_offset + writer.fact_at, RIFF_SIZE_STREAMING) &&
         write_u32_at(file, writer.riff_offset + writer.data_size_at, RIFF_SIZE_STREAMING);
}

// Leaves a JUNK chunk in its place. A size that does not fit becomes the marker, and readers then
// take the data as running to the end of the stream.
bool patch_sizes32(const CodedWriter& writer, uint64_t riff_bytes, uint64_t source_frames) {
  FILE* file = writer.file;
  return write_u32_at(file, writer.riff_offset + RIFF_SIZE_AT, size_field(riff_bytes)) &&
         write_u32_at(file, writer.riff_offset + writer.fact_at, size_field(source_frames)) &&
         write_u32_at(file, writer.riff_offset + writer.data_size_at,
                      size_field(writer.data_bytes));
}

}  // namespace

// `source_frames` replaces the length given to begin_coded_file, but only where the output can
// seek; elsewhere the header stays as it was sent. A stream begun with an unknown length gets no
// checksum chunk, since its announced size matches no byte count.
bool finish_coded_file(CodedWriter& writer, uint64_t source_frames) {
  FILE* file = writer.file;
  const std::string body = encode_checksum_chunk(writer.checksums);
  uint8_t chunk_header[8];
  std::memcpy(chunk_header, CHECKSUM_CHUNK_ID, 4);
  put_u32(chunk_header + 4, uint32_t(body.size()));
  const uint64_t chunk_bytes = sizeof chunk_header + body.size();  // even: no pad byte
  auto put_chunk = [&] {
    return fwrite(chunk_header, 1, sizeof chunk_header, file) == sizeof chunk_header &&
           fwrite(body.data(), 1, body.size(), file) == body.size();
  };
  if (writer.seekable) {
    // Frame sizes are even, so the data chunk needs no pad byte.
    const int64_t data_end = ftello(file);
    if (data_end < 0) return false;
    // A header of 124 bytes, 1000 bytes of frames and a checksum chunk of 28 give 124 - 8 + 1000 +
    // 28 = 1144.
    const uint64_t riff_bytes = uint64_t(writer.header_bytes) - 8 + writer.data_bytes + chunk_bytes;
    const bool sized64 =
        writer.sized64 ||
        (writer.sizes64_room && !fits_32_bits(riff_bytes, writer.data_bytes, source_frames));
    // Without room for ds64, sizes too large stay "until the end of the
    // stream", and whatever followed the frames would be read as frames.
    const bool sized = sized64 || fits_32_bits(riff_bytes, writer.data_bytes, source_frames);
    const int64_t end = data_end + (sized ? int64_t(chunk_bytes) : 0);
    if (sized && (fseeko(file, data_end, SEEK_SET) != 0 || !put_chunk())) return false;
    // riff_bytes already counts the checksum chunk, so its length comes off again when the chunk
    // was left out.
    const uint64_t patched_riff = sized ? riff_bytes : riff_bytes - chunk_bytes;
    const bool patched = sized64 ? patch_sizes64(writer, patched_riff, source_frames)
                                 : patch_sizes32(writer, patched_riff, source_frames);
    // The patches leave the position inside the header; going back to the end lets a host write on
    // after the file.
    if (!patched || fseeko(file, end, SEEK_SET) != 0) return false;
  } else if (writer.announced_data_bytes == writer.data_bytes && !put_chunk()) {
    // A stream has the chunk only where its header told where the frames end.
    return false;
  }
  // fwrite may do no more than fill a buffer, so a full disk can show up as late as this flush.
  return fflush(file) == 0 && !ferror(file);
}

// Walks the chunks until "data" and returns with the file at the first frame. What follows the
// data is left to read_checksum_chunk.
bool open_coded_file(CodedReader& reader, FILE* file, std::string& why) {
  reader = CodedReader{};
  reader.file = file;
  reader.seekable = fseeko(file, 0, SEEK_CUR) == 0;
  uint8_t riff[12];
  if (!read_exact(file, riff, 12) ||
      (std::memcmp(riff, "RIFF", 4) != 0 && std::memcmp(riff, "RF64", 4) != 0) ||
      std::memcmp(riff + 8, "WAVE", 4) != 0) {
    why = ferror(file) ? "cannot read" : "not a quartet file";
    return false;
  }
  bool have_format = false;
  // In a plain RIFF file a ds64 chunk is skipped like an unknown one, and both 64-bit values stay
  // UNKNOWN64.
  const bool sized64 = std::memcmp(riff, "RF64", 4) == 0;
  uint64_t data64 = UNKNOWN64, frames64 = UNKNOWN64;
  for (;;) {
    uint8_t chunk[8];
    if (!read_exact(file, chunk, 8)) {
      why = have_format ? "damaged quartet file (no data chunk)" : "not a quartet file";
      return false;
    }
    const uint32_t size = get_u32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (have_format) {  // two formats: neither can be trusted
        why = "damaged quartet header (a second format chunk)";
        return false;
      }
      if (!parse_fmt(reader, size, why)) return false;
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) {
        why = "not a quartet file";
        return false;
      }
      // The marker sends the reader to the ds64 value. If there was none, data64 is still
      // UNKNOWN64 and the frames run to the end of the stream.
      const uint64_t bytes = size == RIFF_SIZE_STREAMING ? data64 : size;
      reader.data_size_known = bytes != UNKNOWN64;
      reader.data_bytes = bytes;
      reader.data_bytes_left = bytes;
      // Settled only here because fact and ds64 may come in either order; a count in the fact
      // chunk wins over the one in ds64.
      if (reader.format.source_frames == LENGTH_UNKNOWN && frames64 != UNKNOWN64)
        reader.format.source_frames = frames64;
      return true;
    } else if (std::memcmp(chunk, "ds64", 4) == 0 && sized64 && size >= 24) {
      uint8_t sizes[24];
      if (!read_exact(file, sizes, 24) || !skip_bytes(reader, uint64_t(size - 24) + (size & 1))) {
        why = "damaged quartet file (truncated ds64 chunk)";
        return false;
      }
      // The RIFF size in the first 8 bytes is not used. The table length and any table were
      // skipped above.
      data64 = get_u64(sizes + 8);
      frames64 = get_u64(sizes + 16);
    } else if (std::memcmp(chunk, "fact", 4) == 0 && size >= 4) {
      uint8_t value[4];
      if (!read_exact(file, value, 4) || !skip_bytes(reader, uint64_t(size - 4) + (size & 1))) {
        why = "damaged quartet file (truncated fact chunk)";
        return false;
      }
      const uint32_t frames = get_u32(value);
      // parse_fmt does not touch source_frames, so a fact chunk may stand before the format chunk.
      reader.format.source_frames = frames == RIFF_SIZE_STREAMING ? LENGTH_UNKNOWN : frames;
    } else if (std::memcmp(chunk, "tags", 4) == 0 && size <= TAG_CHUNK_MAX_BYTES) {
      if (!read_tags(reader, size)) {
        why = "damaged quartet file (truncated tags chunk)";
        return false;
      }
    } else if (std::memcmp(chunk, "tags", 4) == 0 && size != RIFF_SIZE_STREAMING &&
               skip_bytes(reader, uint64_t(size) + (size & 1))) {
      reader.tags_damaged = true;  // larger than any writer makes it
    } else if (size == RIFF_SIZE_STREAMING || !skip_bytes(reader, uint64_t(size) + (size & 1))) {
      why = have_format ? "damaged quartet file (truncated chunk)" : "not a quartet file";
      return false;
    }
  }
}

uint64_t declared_frame_count(const CodedReader& reader) {
  const CodedFormat& format = reader.format;
  const uint64_t frame_bytes = uint64_t(format.frame_bytes);
  // A cut last frame counts as one: 250 bytes in frames of 100 give (250 + 99) / 100 = 3. The data
  // size goes before the source length when both are known.
  if (reader.data_size_known) return (reader.data_bytes + frame_bytes - 1) / frame_bytes;
  if (format.source_frames == LENGTH_UNKNOWN) return LENGTH_UNKNOWN;
  return coded_frames_for(format);
}

int32_t read_coded_frame(CodedReader& reader, uint8_t* frame) {
  const int32_t frame_bytes = reader.format.frame_bytes;
  // With a known size the read stops at the end of the data, so the chunks behind it are not taken
  // for frames. 250 bytes in frames of 100 come back as 100, 100, 50 and then 0.
  size_t wanted = size_t(frame_bytes);
  if (reader.data_size_known && reader.data_bytes_left < wanted)
    wanted = size_t(reader.data_bytes_left);
  if (wanted == 0) return 0;
  const size_t got = fread(frame, 1, wanted, reader.file);
  if (reader.data_size_known) reader.data_bytes_left -= got;
  if (got < wanted && ferror(reader.file)) return -1;
  if (got < size_t(frame_bytes)) std::memset(frame + got, 0, size_t(frame_bytes) - got);
  if (got > 0) ++reader.frames_read;
  // A short frame raises frames_read but enters no checksum. The two counts then differ, and
  // compare_checksums relies on that to notice it.
  if (got == size_t(frame_bytes)) add_frame_checksum(reader.checksums, frame, got);
  return int32_t(got);
}

void mark_frame_damaged(CodedReader& reader) {
  if (reader.frames_read == 0) return;
  // The last frame read has index frames_read - 1. With groups of 43, the 44th frame gives 43 / 43
  // = group 1. Frames come in order, so comparing with the last entry is enough to keep the list
  // ascending and without duplicates.
  const uint64_t group = (reader.frames_read - 1) / CHECKSUM_GROUP_FRAMES;
  std::vector<uint64_t>& known = reader.known_damaged_groups;
  if (known.empty() || known.back() != group) known.push_back(group);
}

// Moves neither the file position nor data_bytes_left; both are the caller's to set.
void restart_frame_checksums(CodedReader& reader) {
  reader.checksums = FrameChecksums{};
  reader.frames_read = 0;
  reader.known_damaged_groups.clear();
}

namespace {

// The sums of the frames read against those stored; both cover the same frames.
void compare_checksums(const CodedReader& reader, const StoredChecksums& stored,
                       ChecksumReport& report) {
  const FrameChecksums& read = reader.checksums;
  if (read.frames != stored.frames || reader.frames_read != read.frames) {
    report.state = ChecksumState::DAMAGED;  // they do not fit the frames
    return;
  }
  report.state = ChecksumState::CHECKED;
  size_t known = 0;
  for (uint64_t g = 0; g < stored.sums.size(); ++g) {
    // The last group may be partly filled, and its sum is then still in open_sum. The frame counts
    // are equal by now, so `g` goes no further than that one group.
    const uint32_t sum = g < read.sums.size() ? read.sums[size_t(g)] : read.open_sum;
    // Both lists ascend, so a single pass over the known groups serves the whole loop.
    while (known < reader.known_damaged_groups.size() && reader.known_damaged_groups[known] < g)
      ++known;
    const bool reported =
        known < reader.known_damaged_groups.size() && reader.known_damaged_groups[known] == g;
    if (sum != stored.sums[size_t(g)] && !reported) report.mismatched_groups.push_back(g);
  }
}

// The chunks after the data, up to the checksum chunk or the end.
bool read_checksum_chunk(CodedReader& reader, ChecksumReport& report) {
  if ((reader.data_bytes & 1) && !skip_bytes(reader, 1)) return true;
  for (;;) {
    uint8_t chunk[8];
    // The end of the file here means that there is no checksum chunk: the state stays ABSENT and
    // the result is true. Only a read error gives false.
    if (!read_exact(reader.file, chunk, 8)) return !ferror(reader.file);
    const uint32_t size = get_u32(chunk + 4);
    if (std::memcmp(chunk, CHECKSUM_CHUNK_ID, 4) != 0) {
      if (size == RIFF_SIZE_STREAMING || !skip_bytes(reader, uint64_t(size) + (size & 1)))
        return !ferror(reader.file);
      continue;
    }
    // No more than one sum per frame read: a damaged size cannot ask for more.
    std::vector<uint8_t> body;
    // For a size over the limit the body stays empty, and the length test below then reports the
    // chunk as DAMAGED.
    if (size <= CHECKSUM_BODY_FIXED_BYTES + 4 * reader.frames_read) body.resize(size);
    StoredChecksums stored;
    if (body.size() != size || !read_exact(reader.file, body.data(), size) ||
        !decode_checksum_chunk(body.data(), size, stored)) {
      report.state = ChecksumState::DAMAGED;
      return !ferror(reader.file);
    }
    compare_checksums(reader, stored, report);
    return true;
  }
}

}  // namespace

bool check_coded_frames(CodedReader& reader, ChecksumReport& report) {
  report = ChecksumReport{};
  // Frames until the end of the stream: nothing can follow them.
  if (!reader.data_size_known) return true;
  uint8_t frame[QUARTET_MAX_FRAME_BYTES];
  int32_t got;
  // The frames are read only for their checksums; the bytes themselves are dropped.
  while ((got = read_coded_frame(reader, frame)) == reader.format.frame_bytes) {
  }
  if (got < 0) return false;
  if (reader.data_bytes_left > 0) return true;  // cut short: what followed is gone
  return read_checksum_chunk(reader, report);
}

std::string checksum_damage_text(const ChecksumReport& report, uint64_t frames) {
  if (report.state == ChecksumState::DAMAGED)
    return "the checksum chunk is damaged; the frames are not checked";
  const std::vector<uint64_t>& groups = report.mismatched_groups;
  if (groups.empty()) return {};
  std::string where;
  for (size_t i = 0; i < groups.size(); ++i) {
    const uint64_t first = groups[i] * CHECKSUM_GROUP_FRAMES;
    // The last group ends with the last frame: with groups of 43 and 100 frames, group 2 runs from
    // 86 to min(129, 100) - 1 = 99. `frames` must be the count behind the report, or `last` could
    // fall below `first`.
    const uint64_t last = std::min(first + CHECKSUM_GROUP_FRAMES, frames) - 1;
    where += (i ? ", " : "") + std::to_string(first) + "-" + std::to_string(last);
  }
  return groups.size() == 1 ? "1 group of frames fails its checksum (frames " + where + ")"
                            : std::to_string(groups.size()) +
                                  " groups of frames fail their checksums (frames " + where + ")";
}

}  // namespace quartet
