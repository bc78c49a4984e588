/*
 * Turns an audio file, a pipe or headerless samples into 16-bit frames at 44100 Hz in one or two
 * channels. open_audio_input checks the source and sets up the mix and resampler it needs;
 * read_audio is then called until it gives 0 or -1, and close_audio_input releases what was
 * opened. Source frames come in through read_block as floats, then go to convert_block either
 * directly or by way of the resampler. The buffers and their positions live in AudioInput, so a
 * call picks up where the last one stopped.
 */
#include "audio_input.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec_params.h"
#include "coded_file.h"
#include "exit_codes.h"
#include "input_file.h"
#include "pipe_spool.h"
#include "resampler_setup.h"

namespace quartet {

namespace {

constexpr int64_t SOURCE_BLOCK_FRAMES = 4096;
constexpr int64_t RESAMPLED_BLOCK_FRAMES = 4096;

int start_resampler(AudioInput& in, std::string& why) {
  in.resampler = create_resampler(in.source_rate, in.channels, why);
  if (!in.resampler) return EXIT_CODE_FAILED;
  // soxr fills what room it has and takes only the input that fits, so the
  // buffer is the same at any ratio.
  in.resampled.assign(size_t(RESAMPLED_BLOCK_FRAMES * in.channels), 0.0f);
  return EXIT_CODE_OK;
}

// NaN samples become silence before the mix and the resampler, which would
// spread them over their neighbours.
void silence_not_numbers(AudioInput& in, float* samples, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (std::isnan(samples[i])) {
      samples[i] = 0.0f;
      ++in.not_numbers;
    }
}

// Source frames in the delivered channels, mixed down when there are more.
int64_t read_block(AudioInput& in, float* out, int64_t frames) {
  // mix_block holds SOURCE_BLOCK_FRAMES frames, so frames must not exceed that; both callers keep
  // to it. With equal channel counts the samples are read straight into out.
  float* read_into = in.source_channels == in.channels ? out : in.mix_block.data();
  const int64_t got = read_source(in.source, read_into, frames);
  if (got <= 0) return got;
  silence_not_numbers(in, read_into, size_t(got) * size_t(in.source_channels));
  if (read_into != out) downmix(in.mix, read_into, got, out);
  return got;
}

// Produces more resampler output; false when nothing more will come.
bool refill_resampled(AudioInput& in) {
  const size_t out_capacity = in.resampled.size() / size_t(in.channels);
  size_t used = 0, made = 0;
  // New input is fetched once the last block is used up; what soxr did not take stays at
  // source_pos for the next call.
  if (in.source_pos == in.source_len && !in.source_done) {
    const int64_t got = read_block(in, in.source_block.data(), SOURCE_BLOCK_FRAMES);
    if (got < 0) {
      in.read_failed = true;
      return false;
    }
    in.source_pos = 0;
    in.source_len = size_t(got);
    if (got == 0) in.source_done = true;
  }
  if (in.source_pos < in.source_len) {
    soxr_process(in.resampler, in.source_block.data() + in.source_pos * size_t(in.channels),
                 in.source_len - in.source_pos, &used, in.resampled.data(), out_capacity, &made);
    in.source_pos += used;
  } else {
    // Null input tells soxr that the source has ended, and it gives out what it still holds. This
    // repeats until a call makes nothing, which marks the real end.
    soxr_process(in.resampler, nullptr, 0, nullptr, in.resampled.data(), out_capacity, &made);
    if (made == 0) in.drained = true;
  }
  in.resampled_pos = 0;
  in.resampled_len = made;
  // True can come with resampled_len 0, when soxr took input without producing output yet;
  // read_resampled then calls again.
  return !in.drained;
}

// To 16 bits, counting the samples beyond full scale that are cut to it (a
// float source may hold them; full scale itself is not counted).
void convert_block(AudioInput& in, const float* from, size_t count, int16_t* out) {
  uint64_t clipped = 0;
  for (size_t i = 0; i < count; ++i) {
    out[i] = pcm16_from_float(from[i]);
    clipped += uint64_t(std::fabs(from[i]) > 1.0f);
  }
  in.clipped += clipped;
}

int64_t read_resampled(AudioInput& in, int16_t* out, int64_t frames) {
  int64_t given = 0;
  const size_t channels = size_t(in.channels);
  // Serves leftovers first: asked for 4096 frames with 3000 in the buffer, it gives 3000, refills
  // and goes on with the remaining 1096.
  while (given < frames) {
    if (in.resampled_pos < in.resampled_len) {
      const int64_t step =
          std::min<int64_t>(frames - given, int64_t(in.resampled_len - in.resampled_pos));
      const float* from = in.resampled.data() + in.resampled_pos * channels;
      convert_block(in, from, size_t(step) * channels, out + size_t(given) * channels);
      in.resampled_pos += size_t(step);
      given += step;
      continue;
    }
    if (in.drained || !refill_resampled(in)) break;
  }
  return given;
}

// Read as floats, whatever the file holds: libsndfile scales integer samples to
// ±1.0 but hands float samples to a 16-bit read unscaled.
int64_t read_direct(AudioInput& in, int16_t* out, int64_t frames) {
  int64_t given = 0;
  const size_t channels = size_t(in.channels);
  while (given < frames) {
    // source_block holds SOURCE_BLOCK_FRAMES frames, so a request for 10000 is read in steps of at
    // most 4096.
    const sf_count_t step = std::min<int64_t>(frames - given, SOURCE_BLOCK_FRAMES);
    const int64_t got = read_block(in, in.source_block.data(), step);
    if (got < 0) in.read_failed = true;
    if (got <= 0) break;
    convert_block(in, in.source_block.data(), size_t(got) * channels,
                  out + size_t(given) * channels);
    given += got;
  }
  return given;
}

}  // namespace

// An AudioInput used before must be closed first, because the reset overwrites its resampler
// pointer without deleting it.
int open_audio_input(AudioInput& in, const std::string& path, const InputOptions& options,
                     std::string& why) {
  in = AudioInput{};
  int fd = -1;
  int code = open_input_fd(path, fd, why);
  if (code != EXIT_CODE_OK) return code;
  bool owned = fd != STDIN_FILENO;
  if (options.raw.enabled) {
    if (!open_headerless_source(in.source, fd, owned, options.raw.rate, options.raw.channels)) {
      why = "cannot read raw samples";
      return EXIT_CODE_BAD_INPUT;
    }
  } else {
    code = spool_if_unseekable_format(fd, owned, why);
    if (code != EXIT_CODE_OK) {
      if (owned) close(fd);
      return code;
    }
    // A relative seek of 0 moves nothing and fails on a pipe; the answer picks the message if the
    // open fails.
    const bool seekable = lseek(fd, 0, SEEK_CUR) >= 0;
    if (!open_audio_source(in.source, fd, owned)) {
      why = seekable ? "not a recognised audio file"
                     : "not a recognised audio file, or a format that cannot be read through a "
                       "pipe (name the file instead)";
      return EXIT_CODE_BAD_INPUT;
    }
  }
  const SF_INFO& info = in.source.info;
  in.source_format = info.format;
  in.source_channels = info.channels;
  // Six channels become 2 with downmix set; without it they stay 6 and are refused below. Past
  // that check, more than two source channels therefore means a mix is wanted.
  in.channels = info.channels > 2 && options.downmix ? 2 : info.channels;
  in.source_rate = info.samplerate;
  if (in.channels < 1 || in.channels > 2) {
    why = std::to_string(in.channels) +
          " channels are not supported (only 1 or 2; --downmix mixes more to stereo)";
    close_audio_input(in);
    return EXIT_CODE_UNSUPPORTED;
  }
  if (in.source_channels > 2) {
    in.mix = downmix_weights(in.source_channels);
    in.mix_block.assign(size_t(SOURCE_BLOCK_FRAMES * in.source_channels), 0.0f);
  }
  if (in.source_rate <= 0) {
    why = "not a recognised audio file";
    close_audio_input(in);
    return EXIT_CODE_BAD_INPUT;
  }
  // An empty text means the rate is accepted; it also leaves why empty.
  if (why = source_rate_refusal(in.source_rate); !why.empty()) {
    close_audio_input(in);
    return EXIT_CODE_UNSUPPORTED;
  }
  if (in.source_rate != SAMPLE_RATE && !options.allow_resample) {
    why = "sample rate " + std::to_string(in.source_rate) +
          " Hz is not supported with --no-resample (only 44100 Hz)";
    close_audio_input(in);
    return EXIT_CODE_UNSUPPORTED;
  }
  in.source_block.assign(size_t(SOURCE_BLOCK_FRAMES * in.channels), 0.0f);
  in.source_frames = in.source.frames;
  in.expected_frames = coded_length(in.source_frames, in.source_rate);
  if (in.source_rate != SAMPLE_RATE) {
    code = start_resampler(in, why);
    if (code != EXIT_CODE_OK) {
      close_audio_input(in);
      return code;
    }
  }
  return EXIT_CODE_OK;
}

int64_t read_audio(AudioInput& in, int16_t* out, int64_t frames) {
  // Caps the request at the promised length, which also trims surplus from the resampler: with
  // 10000 expected, calls for 4096 give 4096, 4096, 1808 and then 0. delivered cannot pass
  // expected_frames, so the subtraction does not wrap.
  if (in.expected_frames != LENGTH_UNKNOWN)
    frames = int64_t(std::min<uint64_t>(uint64_t(frames), in.expected_frames - in.delivered));
  int64_t given = in.resampler ? read_resampled(in, out, frames) : read_direct(in, out, frames);
  // A failed read wins over frames already converted in this call, and the flag stays set, so
  // later calls fail too.
  if (in.read_failed) return -1;
  // A resampler that rounds one frame short of the length it promised gets
  // silence, so that the declared length holds whenever the whole source arrived.
  if (given < frames && in.resampler && in.expected_frames != LENGTH_UNKNOWN &&
      in.source.frames_read == in.source_frames) {
    // A source that broke off early fails the frames_read test and is not padded, which leaves its
    // shortfall visible in the count.
    std::memset(out + given * in.channels, 0, size_t(frames - given) * size_t(in.channels) * 2);
    given = frames;
  }
  in.delivered += uint64_t(given);
  return given;
}

void close_audio_input(AudioInput& in) {
  if (in.resampler) soxr_delete(in.resampler);
  close_audio_source(in.source);
  // Keeps a second call from deleting the resampler again.
  in.resampler = nullptr;
}

}  // namespace quartet
