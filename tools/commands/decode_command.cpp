/*
 * Decodes quartet files to 16-bit audio, and tests them by the same path with an empty output
 * name. For each file, decode_file opens the input, starts the decoder, opens the output, runs
 * decode_all and commits the result, all on one DecodeJob. Samples go from the reader through the
 * decoder and, at another rate than the codec's, through the resampler into the audio output.
 * Damage is collected in the job's log rather than stopping the decode, and is judged once the
 * frames and checksums have been read. A failure at any stage leaves through fail, which releases
 * what the job holds.
 */
#include "decode_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio_tags.h"
#include "batch.h"
#include "codec_params.h"
#include "damage_log.h"
#include "exit_codes.h"
#include "input/coded_input.h"
#include "output/audio_output.h"
#include "output/output_directory.h"
#include "output/safe_output.h"
#include "progress.h"
#include "quartet.h"
#include "report.h"
#include "resampler_setup.h"
#include "stream_decoder.h"
#include "stream_resampler.h"

namespace quartet {

namespace {

// All the state of one file's decode, passed to each helper. The command line and the task are
// held by reference, so both must outlive the job. Nothing is released by a destructor written
// here: each way out of decode_file has to stop and close the parts itself or go through fail.
struct DecodeJob {
  DecodeJob(const CommandLine& command_line, const FileTask& file_task)
      : line(command_line), task(file_task) {}
  const CommandLine& line;
  const FileTask& task;
  FILE* input = nullptr;
  CodedReader reader;
  SafeOutput output;
  AudioOutput audio;
  StreamDecoder decoder;
  Progress progress;
  DamageLog damage;
  StreamResampler resampler;  // to --rate; not started at 44100 Hz
  std::vector<int16_t> resampled;
  uint64_t clipped = 0;  // resampled samples beyond full scale
  uint8_t frame[MAX_FRAME_BYTES] = {};
};

int32_t output_rate(const CommandLine& line) {
  return line.output_rate != 0 ? line.output_rate : SAMPLE_RATE;
}

// The resampled samples to 16 bits, into the output.
bool write_resampled(DecodeJob& job, const float* pcm, uint64_t frames) {
  const size_t count = size_t(frames) * size_t(job.resampler.channels);
  // The buffer only grows, so later blocks reuse it. The count is in single samples: 500 stereo
  // frames need 1000 entries.
  job.resampled.resize(std::max(job.resampled.size(), count));
  for (size_t i = 0; i < count; ++i) {
    job.resampled[i] = pcm16_from_float(pcm[i]);
    // Counted on the float value, since the 16-bit one no longer shows how far it went; exactly
    // 1.0 or -1.0 is not counted.
    job.clipped += uint64_t(std::fabs(pcm[i]) > 1.0f);
  }
  return write_audio(job.audio, job.resampled.data(), int64_t(frames));
}

// Decoded samples into the output, through the resampler when one is started.
bool write_decoded(DecodeJob& job, const int16_t* pcm, uint64_t frames) {
  // A null soxr means that no resampler was started, so the decoder's samples are written as they
  // are.
  if (!job.resampler.soxr) return write_audio(job.audio, pcm, int64_t(frames));
  return resample(job.resampler, pcm, frames, [&job](const float* out, uint64_t made) {
    return write_resampled(job, out, made);
  });
}

// A failure to write, or the resampler's own.
int write_failed(const DecodeJob& job, std::string& name, std::string& why) {
  name = output_name(job.task.output);
  // A write that fails inside the resampler's callback and a failure of the resampler itself both
  // come back as false, so the resampler's flag is what tells them apart.
  why = job.resampler.failed ? "cannot resample" : write_failed_cause();
  return EXIT_CODE_FAILED;
}

int start_decoder(DecodeJob& job, std::string& why) {
  return start_stream_decoder(job.decoder, job.reader.format, job.line.reference_decoding, why)
             ? EXIT_CODE_OK
             : EXIT_CODE_FAILED;
}

void stop_decoder(DecodeJob& job) { stop_stream_decoder(job.decoder); }

// Decodes one frame of `got` bytes; a frame the library rejects, or a
// truncated one, is concealed and logged.
KeptSamples decode_one(DecodeJob& job, int32_t got) {
  // Takes the index before the increment, so the first frame is logged as 0, while `present`
  // counts frames, concealed and cut-short ones included.
  const uint64_t index = job.damage.present++;
  const KeptSamples kept = decode_stream_frame(job.decoder, job.frame, size_t(got));
  if (kept.concealed) {
    log_concealed(job.damage, index);
    mark_frame_damaged(job.reader);
  }
  return kept;
}

int read_failed(const DecodeJob& job, std::string& name, std::string& why) {
  name = input_name(job.task.input);
  why = "read error";
  return EXIT_CODE_FAILED;
}

// Counts the frames after those the source length needs.
bool count_frames_beyond(DecodeJob& job) {
  for (;;) {
    const int32_t got = read_coded_frame(job.reader, job.frame);
    if (got < 0) return false;
    if (got == 0) return true;
    ++job.damage.beyond;
  }
}

// Decodes the frames the source length needs (every frame when it is unknown),
// dropping the codec's delay in front and the padding behind the source's
// length. On failure names the file and the cause.
int decode_all(DecodeJob& job, std::string& name, std::string& why) {
  const CodedFormat& format = job.reader.format;
  const bool length_known = format.source_frames != LENGTH_UNKNOWN;
  // With an unknown length the sentinel serves as the bound, and the loop ends by running out of
  // frames instead.
  const uint64_t needed = length_known ? coded_frames_for(job.reader.format) : LENGTH_UNKNOWN;
  while (job.damage.present < needed) {
    const int32_t got = read_coded_frame(job.reader, job.frame);
    if (got < 0) return read_failed(job, name, why);
    if (got == 0) {
      // Short of the length; even an empty source gives the frames that cover the delay.
      if (length_known || job.decoder.index * FRAME_SAMPLES < uint64_t(format.encoder_delay))
        job.damage.ends_early = true;
      break;
    }
    const KeptSamples kept = decode_one(job, got);
    // A test decodes and logs in full but writes nothing, as its output name is empty. A frame
    // that yields no samples to keep is skipped too.
    if (kept.frames > 0 && !job.task.output.empty() && !write_decoded(job, kept.pcm, kept.frames))
      return write_failed(job, name, why);
    update_progress(job.progress, job.decoder.given);
    // The check comes after decode_one so that the cut-short frame is still counted as present and
    // its concealed samples written. Missing frames are reckoned from that count.
    if (got < format.frame_bytes) {
      job.damage.ends_early = true;
      break;
    }
  }
  // Short of the data size when the length is unknown; with a known length,
  // frames after those it needs are damage as much as missing ones.
  if (!length_known && job.reader.data_size_known && job.reader.data_bytes_left > 0)
    job.damage.ends_early = true;
  // Reading on serves two ends: it finds surplus frames, and it takes the reader to the end of the
  // stream. So whenever check_coded_frames runs below, the frames have been read up to their end
  // or to a cut-short one.
  if (needed != LENGTH_UNKNOWN && !job.damage.ends_early && !count_frames_beyond(job))
    return read_failed(job, name, why);
  // The resampler still holds the tail of the audio after the last frame. It must be drained
  // before the output is closed, or the file would end short.
  if (job.resampler.soxr &&
      !drain_resampler(job.resampler, [&job](const float* out, uint64_t made) {
        return write_resampled(job, out, made);
      }))
    return write_failed(job, name, why);
  ChecksumReport checksums;
  if (!check_coded_frames(job.reader, checksums)) return read_failed(job, name, why);
  // Passes the number of frames read, which log_checksums uses to trim the last group's range.
  log_checksums(job.damage, checksums, job.reader.frames_read);
  return EXIT_CODE_OK;
}

// Reached from every stage, so each call here has to accept a part that was never started. When
// finishing the output fails, the decoder and resampler have been stopped already, so a second
// stop must do no harm either. The audio output is closed before the file under it is abandoned.
int fail(DecodeJob& job, int code, const std::string& name, const std::string& why) {
  end_progress(job.progress);
  report_error(name, why);
  close_audio_output(job.audio);
  stop_decoder(job);
  stop_resampler(job.resampler);
  abandon_output(job.output);
  close_coded_input(job.input);
  return code;
}

void print_decode_summary(const DecodeJob& job) {
  print_summary(Summary{job.task.output.empty() ? "tested" : "decoded", input_name(job.task.input),
                        output_name(job.task.output), job.decoder.given,
                        quartet_kbps_of_frame_bytes(job.reader.format.frame_bytes),
                        job.reader.format.channels == 1 ? "mono" : "stereo",
                        elapsed_seconds(job.progress)});
}

// -v: how the file is decoded, and the stream's stereo mode as it was coded.
void report_decode_choices(const DecodeJob& job) {
  const std::string name = input_name(job.task.input);
  report_choice(name, "decoding",
                job.line.reference_decoding
                    ? "reference (bit for bit as the library's exported functions)"
                    : "precise (its noise below the rounding to 16 bits)");
  const CodedFormat& format = job.reader.format;
  report_choice(name, "stereo",
                format.channels == 1 ? "none (mono)"
                                     : std::string(stereo_mode_name(format.stereo_mode)) +
                                           " (as the stream was coded)");
}

// The tags an output keeps: those it was given but for those it left out.
TagList tags_kept(const TagList& given, const OutputTags& dropped) {
  const auto left_out = [&dropped](const Tag& tag) {
    for (const TagList* list : {&dropped.not_held, &dropped.not_text})
      for (const Tag& out : *list)
        if (out.name == tag.name) return true;
    return false;
  };
  TagList kept;
  for (const Tag& tag : given)
    if (!left_out(tag)) kept.push_back(tag);
  return kept;
}

// Opens the output of a decode; a test has none.
int open_decoded_output(DecodeJob& job, std::string& why) {
  const std::string& path = job.task.output;
  if (path.empty()) return EXIT_CODE_OK;
  // The type is settled before anything is made on disk, so an unknown extension creates no
  // directories. Raw output skips the look at the name.
  const int sf_format = job.line.raw_output ? RAW_PCM_FORMAT : output_format_for(path);
  if (sf_format == 0) {
    why = "unknown output type (name it .wav, .flac or .aiff)";
    return EXIT_CODE_USAGE;
  }
  // Each step runs only if the one before it succeeded, and the first failure's code and cause are
  // returned.
  int code = job.task.make_directories ? make_output_directories(path, why) : EXIT_CODE_OK;
  if (code == EXIT_CODE_OK)
    code = prepare_output(job.output, path, job.line.force, fileno(job.input), why);
  if (code == EXIT_CODE_OK) code = open_output(job.output, why);
  if (code != EXIT_CODE_OK) return code;
  const CodedFormat& format = job.reader.format;
  const int32_t rate = output_rate(job.line);
  uint64_t frames = format.source_frames;
  if (rate != SAMPLE_RATE) {
    if (!start_resampler(job.resampler, SAMPLE_RATE, rate, format.channels, frames, why))
      return EXIT_CODE_FAILED;
    // The audio output is told its length at its own rate, so the source length no longer fits
    // once a resampler is in between.
    frames = job.resampler.expected;
  }
  if (job.line.verbose)
    report_choice(input_name(job.task.input), "resampling",
                  rate == SAMPLE_RATE
                      ? "none (the output is at " + std::to_string(rate) + " Hz)"
                      : std::to_string(SAMPLE_RATE) + " Hz to " + std::to_string(rate) + " Hz (" +
                            RESAMPLER_DESCRIPTION + ")");
  code = open_audio_output(job.audio, fileno(job.output.file), sf_format, rate, format.channels,
                           frames, why);
  if (code != EXIT_CODE_OK) return code;
  // Returns the tags it could not keep, in two groups by reason. They feed both the -v line and
  // the notes below.
  const OutputTags dropped = set_output_tags(job.audio, sf_format, job.reader.tags);
  if (job.line.verbose)
    report_choice(input_name(job.task.input), "tags written",
                  tag_list_names(tags_kept(job.reader.tags, dropped)));
  // Quiet drops only the notes; the tags have been set by now, and the output is ready.
  if (job.line.quiet) return EXIT_CODE_OK;
  if (!dropped.not_held.empty())
    report_note(output_name(path),
                "tags this output cannot hold are not kept: " + tag_list_names(dropped.not_held));
  if (!dropped.not_text.empty())
    report_note(output_name(path),
                "tags that are not UTF-8 text are not kept: " + tag_list_names(dropped.not_text));
  return EXIT_CODE_OK;
}

// Closing comes first because it can still fail to write; the output is committed only after the
// audio file was finished without error.
int finish_decoded_output(DecodeJob& job, std::string& why) {
  if (job.task.output.empty()) return EXIT_CODE_OK;
  if (!close_audio_output(job.audio)) {
    why = write_failed_cause();
    return EXIT_CODE_FAILED;
  }
  return commit_output(job.output, why);
}

// Returns the exit code and fills in the result. Damage alone does not undo a decode: without
// --strict the output is committed, `done` is set, and the code is still EXIT_CODE_DAMAGED.
int decode_file(const CommandLine& line, const FileTask& task, FileResult& result) {
  DecodeJob job(line, task);
  std::string why;
  int code = open_coded_input(task.input, job.input, job.reader, why);
  if (code != EXIT_CODE_OK) return fail(job, code, input_name(task.input), why);
  code = start_decoder(job, why);
  if (code != EXIT_CODE_OK) return fail(job, code, input_name(task.input), why);
  if (line.verbose) report_decode_choices(job);
  code = open_decoded_output(job, why);
  if (code != EXIT_CODE_OK) return fail(job, code, output_name(task.output), why);
  const CodedFormat& format = job.reader.format;
  if (job.reader.tags_damaged)
    report_warning(input_name(task.input), "the tags chunk is damaged; some tags are lost");
  start_progress(job.progress, line.quiet || !task.show_progress, format.source_frames,
                 task.progress_slot);
  // The expected number of frames comes from the source length when that is recorded, otherwise
  // from what the reader can tell, which may again be unknown. It must be set before damage_text,
  // which counts missing frames from it.
  job.damage.declared = format.source_frames == LENGTH_UNKNOWN ? declared_frame_count(job.reader)
                                                               : coded_frames_for(format);
  std::string name;
  code = decode_all(job, name, why);
  if (code != EXIT_CODE_OK) return fail(job, code, name, why);
  // Set before damage is judged, so a failed test or a strict failure also reports how many
  // samples were decoded.
  result.samples = job.decoder.given;
  end_progress(job.progress);
  // A test finds only what the decoder notices in a file without checksums;
  // one cut short lost them with its end.
  if (task.output.empty() && job.damage.checksums == ChecksumState::ABSENT &&
      !job.damage.ends_early && !line.quiet)
    report_note(input_name(task.input), "no checksums in the file; tested by decoding alone");
  const bool damaged = is_damaged(job.damage);
  // A test fails on damage, and under --strict a damaged stream leaves no output behind.
  if (damaged && (line.strict || task.output.empty()))
    return fail(job, EXIT_CODE_DAMAGED, input_name(task.input),
                damage_text(job.damage, format.encoder_delay) +
                    (task.output.empty() ? "" : strict_output_left(task.output)));
  // The summary below still reads decoder.given, so stopping the decoder must leave that count in
  // place.
  stop_decoder(job);
  stop_resampler(job.resampler);
  if (job.clipped > 0 && !line.quiet)
    report_note(output_name(task.output),
                plural(job.clipped, "resampled sample") + " beyond full scale clipped");
  code = finish_decoded_output(job, why);
  if (code != EXIT_CODE_OK) return fail(job, code, output_name(task.output), why);
  close_coded_input(job.input);
  result.done = true;
  if (!line.quiet) print_decode_summary(job);
  if (!damaged) return EXIT_CODE_OK;
  // The damage is reported even when quiet, and after the output is in place, so the message
  // describes a file that exists.
  report_error(input_name(task.input), damage_text(job.damage, format.encoder_delay));
  return EXIT_CODE_DAMAGED;
}

// Gives decode_file the shape run_batch takes, with the exit code stored in the result.
void run_one(const CommandLine& line, const FileTask& task, FileResult& result) {
  result.code = decode_file(line, task, result);
}

}  // namespace

int run_decode(const CommandLine& line) {
  return run_batch(line, "decoded", line.raw_output ? ".raw" : ".wav", run_one);
}

// Shares run_one with run_decode; the null stands where run_decode passes the extension of its
// outputs.
int run_test(const CommandLine& line) { return run_batch(line, "passed", nullptr, run_one); }

}  // namespace quartet
