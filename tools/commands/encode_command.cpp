/*
 * Encodes audio inputs to quartet files, one EncodeJob per file. encode_file opens the input,
 * prepares the output, fills in the format, starts the encoder, and only then opens the output and
 * writes the header and tags. encode_all moves blocks from the input through the encoder to the
 * writer. The true source length is known only after that, so finish_coded_file receives it before
 * the output is committed. Failures leave through fail, which abandons the output.
 */
#include "encode_command.h"

#include <cstdio>
#include <cstring>

#include "audio_tags.h"
#include "batch.h"
#include "codec_params.h"
#include "coded_file.h"
#include "exit_codes.h"
#include "input/audio_input.h"
#include "input/input_notes.h"
#include "output/audio_output.h"
#include "output/output_directory.h"
#include "output/safe_output.h"
#include "progress.h"
#include "quartet.h"
#include "report.h"
#include "stream_encoder.h"
#include "tag_chunk.h"

namespace quartet {

namespace {

// The state of one file's encode. It refers to the command line and the task without copying them,
// so both must outlive it. `format` is filled in step by step and must be complete before
// begin_coded_file takes it.
struct EncodeJob {
  EncodeJob(const CommandLine& command_line, const FileTask& file_task)
      : line(command_line), task(file_task) {}
  const CommandLine& line;
  const FileTask& task;
  AudioInput input;
  SafeOutput output;
  CodedWriter writer;
  CodedFormat format;
  StreamEncoder encoder;
  Progress progress;
};

// Needs the format's channels and frame size to be set. It writes back the stereo mode the encoder
// settled on, which may differ from the one asked for, as 0 leaves the choice to the encoder; so
// it has to run before the header is written.
int start_encoder(EncodeJob& job, std::string& why) {
  EncodeOptions options;
  options.kbps = job.line.kbps;
  options.frame_bytes = job.format.frame_bytes;
  options.stereo_mode = job.line.stereo_mode;
  options.strategy = job.line.encoder;
  if (!start_stream_encoder(job.encoder, job.format.channels, options, why))
    return EXIT_CODE_FAILED;
  job.format.stereo_mode = job.encoder.stereo_mode;
  return EXIT_CODE_OK;
}

void stop_encoder(EncodeJob& job) { stop_stream_encoder(job.encoder); }

int write_failed(const EncodeJob& job, std::string& name, std::string& why) {
  name = output_name(job.task.output);
  why = write_failed_cause();
  return EXIT_CODE_FAILED;
}

// Encodes the source, then what follows its end until the decoder's output
// has passed it. On failure names the file and the cause.
int encode_all(EncodeJob& job, std::string& name, std::string& why) {
  StreamEncoder& enc = job.encoder;
  const auto emit = [&job](const uint8_t* frame) { return write_coded_frame(job.writer, frame); };
  // Starts at a full block only to enter the loop. A short block is encoded and ends it: a source
  // of two and a half blocks takes three reads. One of exactly two blocks takes a third read that
  // returns 0, and an empty source goes straight to finish_stream.
  int64_t got = FRAME_SAMPLES;
  while (got == FRAME_SAMPLES) {
    got = read_audio(job.input, enc.block, FRAME_SAMPLES);
    if (got < 0) {
      name = input_name(job.task.input);
      why = "read error";
      return EXIT_CODE_FAILED;
    }
    if (got == 0) break;
    encode_block(enc, int32_t(got));
    if (!emit(enc.frame)) return write_failed(job, name, why);
    update_progress(job.progress, enc.source_frames);
  }
  // The lambda's only failure is a failed write, so a false from here is reported as one.
  return finish_stream(enc, emit) ? EXIT_CODE_OK : write_failed(job, name, why);
}

// Called from any stage, so it must cope with an encoder or output that was never started, and
// with an encoder already stopped when finishing or committing the file fails.
int fail(EncodeJob& job, int code, const std::string& name, const std::string& why) {
  end_progress(job.progress);
  report_error(name, why);
  stop_encoder(job);
  abandon_output(job.output);
  close_audio_input(job.input);
  return code;
}

// -v: the encoder, the stereo mode and the resampling chosen for the file.
void report_encode_choices(const EncodeJob& job) {
  const std::string name = input_name(job.task.input);
  const int32_t kbps = job.line.kbps;
  report_choice(
      name, "encoder",
      std::string(encoder_name(job.line.encoder)) + ", " + std::to_string(kbps) + " kbit/s");
  if (job.format.channels == 1)
    report_choice(name, "stereo", "none (mono)");
  else
    report_choice(name, "stereo",
                  std::string(stereo_mode_name(job.format.stereo_mode)) +
                      (job.line.stereo_mode == 0
                           ? " (the encoder's choice at " + std::to_string(kbps) + " kbit/s)"
                           : " (--stereo)"));
  const int32_t rate = job.input.source_rate;
  report_choice(name, "resampling",
                rate == SAMPLE_RATE
                    ? "none (the input is at " + std::to_string(rate) + " Hz)"
                    : std::to_string(rate) + " Hz to " + std::to_string(SAMPLE_RATE) + " Hz (" +
                          RESAMPLER_DESCRIPTION + ")");
}

// The input's tags, those of the command line over them.
std::string tag_chunk_for(const EncodeJob& job) {
  std::vector<std::string> read_as_latin1;
  TagList tags = read_input_tags(job.input.source.file, job.input.source.fd, read_as_latin1);
  // Applied after the input's tags are read, which is what lets the command line win.
  for (const Tag& tag : job.line.tags) set_tag(tags, tag.name, tag.value);
  size_t dropped = 0;
  const std::string chunk = encode_tag_chunk(tags, dropped);
  if (job.line.verbose) {
    // Decodes the finished chunk again, so the report lists the tags that really went in, without
    // those dropped for size.
    TagList written;
    decode_tag_chunk(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), written);
    report_choice(input_name(job.task.input), "tags written", tag_list_names(written));
  }
  if (job.line.quiet) return chunk;
  if (!read_as_latin1.empty()) {
    std::string names;
    for (const std::string& name : read_as_latin1) names += (names.empty() ? "" : ", ") + name;
    report_note(input_name(job.task.input), "tag text that is not UTF-8 read as Latin-1: " + names);
  }
  if (dropped > 0)
    report_note(input_name(job.task.input),
                plural(dropped, "tag") + " left out: the tags pass 1 MiB");
  return chunk;
}

// "the stream ends early", and where a sample frame was cut, how much of it came.
std::string ends_early_text(const AudioSource& source) {
  if (source.cut_frame_bytes == 0) return ENDS_EARLY;
  return std::string(ENDS_EARLY) +
         " (inside its last sample frame: " + plural(source.cut_frame_bytes, "byte") + " of " +
         std::to_string(source.raw_frame_bytes) + ")";
}

void print_encode_summary(const EncodeJob& job) {
  print_summary(
      Summary{"encoded", input_name(job.task.input), output_name(job.task.output),
              job.encoder.source_frames, quartet_kbps_of_frame_bytes(job.format.frame_bytes),
              job.format.channels == 1 ? "mono" : stereo_mode_name(job.format.stereo_mode),
              elapsed_seconds(job.progress)});
}

// Returns the exit code. An input that ends early still gives a finished file and sets `done`, but
// the code is EXIT_CODE_DAMAGED; under --strict the output is abandoned instead.
int encode_file(const CommandLine& line, const FileTask& task, FileResult& result) {
  EncodeJob job(line, task);
  std::string why;
  int code = open_audio_input(job.input, task.input,
                              InputOptions{!line.no_resample, line.downmix, line.raw}, why);
  if (code != EXIT_CODE_OK) return fail(job, code, input_name(task.input), why);
  // A failure here skips prepare_output, and both report through the one check below under the
  // output's name.
  if (task.make_directories) code = make_output_directories(task.output, why);
  if (code == EXIT_CODE_OK)
    code = prepare_output(job.output, task.output, line.force, job.input.source.fd, why);
  if (code != EXIT_CODE_OK) return fail(job, code, output_name(task.output), why);
  if (header_cut_short(job.input.source.file))
    report_warning(input_name(task.input), "the file ends inside its header; it holds no audio");
  if (!line.quiet)
    for (const std::string& note : input_notes(job.input))
      report_note(input_name(task.input), note);
  if (is_audio_file_name(task.output))
    report_warning(
        task.output,
        "a quartet file with an audio file's name: other programs will misread it (name it .qrt)");

  // These fields come before start_encoder, which reads the channels and frame size. The source
  // length is only the expected one at this point.
  job.format.channels = job.input.channels;
  job.format.frame_bytes = quartet_frame_bytes_of_kbps(line.kbps);
  job.format.encoder_delay = ENCODER_DELAY;
  job.format.source_frames = job.input.expected_frames;
  code = start_encoder(job, why);
  if (code != EXIT_CODE_OK) return fail(job, code, input_name(task.input), why);
  if (line.verbose) report_encode_choices(job);

  // Opened after the encoder has started, so settings the encoder refuses never get as far as an
  // open output.
  code = open_output(job.output, why);
  if (code != EXIT_CODE_OK) return fail(job, code, output_name(task.output), why);
  start_progress(job.progress, line.quiet || !task.show_progress, job.input.expected_frames,
                 task.progress_slot);
  if (!begin_coded_file(job.writer, job.output.file, job.format, tag_chunk_for(job)))
    return fail(job, EXIT_CODE_FAILED, output_name(task.output), write_failed_cause());
  std::string name;
  code = encode_all(job, name, why);
  if (code != EXIT_CODE_OK) return fail(job, code, name, why);
  // The encoder's source_frames is read again below for the file and the summary, so stopping must
  // leave it intact.
  stop_encoder(job);
  if (job.input.clipped > 0 && !line.quiet)
    report_note(input_name(task.input),
                plural(job.input.clipped, "sample") + " beyond full scale clipped");
  if (job.input.not_numbers > 0 && !line.quiet)
    report_note(input_name(task.input),
                plural(job.input.not_numbers, "sample") + " not a number coded as silence");
  // Has to come before the commit, as fail can abandon only an output that is not yet in place.
  if (job.input.source.ended_early && line.strict)
    return fail(job, EXIT_CODE_DAMAGED, input_name(task.input),
                ends_early_text(job.input.source) + strict_output_left(task.output));
  // Hands over the number of source frames really encoded, which can differ from the expected
  // length the header was begun with.
  if (!finish_coded_file(job.writer, job.encoder.source_frames))
    return fail(job, EXIT_CODE_FAILED, output_name(task.output), write_failed_cause());
  code = commit_output(job.output, why);
  if (code != EXIT_CODE_OK) return fail(job, code, output_name(task.output), why);
  end_progress(job.progress);
  close_audio_input(job.input);
  result.samples = job.encoder.source_frames;
  result.done = true;
  if (!line.quiet) print_encode_summary(job);
  if (!job.input.source.ended_early) return EXIT_CODE_OK;
  // Reported even when quiet, since the file was kept although its source was cut short.
  report_error(input_name(task.input), ends_early_text(job.input.source));
  return EXIT_CODE_DAMAGED;
}

void run_one(const CommandLine& line, const FileTask& task, FileResult& result) {
  result.code = encode_file(line, task, result);
}

}  // namespace

// The same batch runner as decode and test use, with the extension for coded outputs.
int run_encode(const CommandLine& line) { return run_batch(line, "encoded", ".qrt", run_one); }

}  // namespace quartet
