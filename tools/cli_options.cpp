#include "cli_options.h"

#include <CLI/CLI.hpp>

#include "api/encoder_setup.h"
#include "codec_params.h"
#include "exit_codes.h"
#include "messages.h"
#include "quartet.h"

namespace quartet {

namespace {

struct RawOptions {
  std::string bitrate = std::to_string(DEFAULT_KBPS);
  std::string stereo = "auto";
  std::string encoder = "perceptual";
};

void add_common_flags(CLI::App &command, CommandLine &line) {
  command.add_flag("-q,--quiet", line.quiet, "No progress line and no summary");
  command.add_flag("-f,--force", line.force, "Overwrite an existing output file");
}

// One of the table's rates in plain digits; 0 for anything else.
int32_t parse_kbps(const std::string &text) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  const int32_t kbps = std::stoi(text);
  return quartet_frame_bytes_of_kbps(kbps) ? kbps : 0;
}

int32_t parse_stereo_mode(const std::string &text) {
  if (text == "auto") return 0;
  if (text == "joint") return MODE_JOINT;
  if (text == "separate") return MODE_SEPARATE;
  return -1;
}

int check_encode_values(const RawOptions &raw, CommandLine &line) {
  line.kbps = parse_kbps(raw.bitrate);
  if (line.kbps == 0) {
    const bool number = !raw.bitrate.empty() && raw.bitrate.size() <= 9 &&
                        raw.bitrate.find_first_not_of("0123456789") == std::string::npos;
    const std::string nearest =
        number ? " (the nearest valid rate is " + std::to_string(nearest_kbps(std::stoll(raw.bitrate))) + ")" : "";
    report_usage_error("invalid bit rate '" + raw.bitrate + "'" + nearest + "; valid rates in kbit/s: " +
                       valid_rates_text());
    return EXIT_CODE_USAGE;
  }
  line.encoder = encoder_strategy_by_name(raw.encoder.c_str());
  if (line.encoder < 0) {
    report_usage_error("invalid encoder '" + raw.encoder + "'; choose perceptual or reference");
    return EXIT_CODE_USAGE;
  }
  line.stereo_mode = parse_stereo_mode(raw.stereo);
  if (line.stereo_mode < 0) {
    report_usage_error("invalid stereo mode '" + raw.stereo + "'; choose auto, joint or separate");
    return EXIT_CODE_USAGE;
  }
  return -1;
}

}  // namespace

int parse_command_line(int argc, char **argv, CommandLine &line) {
  CLI::App app{"quartet: a perceptual audio codec for 16-bit audio at 44100 Hz"};
  app.name("quartet");
  app.set_version_flag("--version", std::string("quartet ") + QUARTET_VERSION_STRING);
  app.require_subcommand(1);
  RawOptions raw;

  CLI::App *encode = app.add_subcommand("encode", "Encode audio into a quartet file");
  encode->add_option("-b,--bitrate", raw.bitrate,
                     "Bit rate in kbit/s: " + valid_rates_text() + " (default " +
                         std::to_string(DEFAULT_KBPS) + ")");
  encode->add_option("--stereo", raw.stereo,
                     "Coding of a channel pair: auto, joint or separate (auto: the encoder's "
                     "choice for the rate)");
  encode->add_option("--encoder", raw.encoder,
                     "Encoder: perceptual (default; decides with a model of hearing) or reference "
                     "(the library's exported encoder)");
  encode->add_flag("--no-resample", line.no_resample, "Refuse input that is not at 44100 Hz");
  encode->add_flag("--strict", line.strict,
                   "Fail when the input ends before the length its header declares, and leave no output behind");
  add_common_flags(*encode, line);
  encode->add_option("IN", line.input, "Audio file to read (WAV, AIFF, FLAC, Ogg...), - for standard input")
      ->required();
  encode->add_option("OUT", line.output, "Quartet file to write, - for standard output")->required();

  CLI::App *decode = app.add_subcommand("decode", "Decode a quartet file into 16-bit audio");
  decode->add_flag("--strict", line.strict,
                   "Fail on any damaged or missing frame, and leave no output behind");
  add_common_flags(*decode, line);
  decode->add_option("IN", line.input, "Quartet file to read, - for standard input")->required();
  decode->add_option("OUT", line.output,
                     "Audio file to write: .wav, .flac or .aiff; - for WAV on standard output")
      ->required();

  CLI::App *info = app.add_subcommand("info", "Describe a quartet file");
  info->add_flag("--json", line.json, "One JSON object per file, on one line, for scripts");
  info->add_option("FILE", line.input, "Quartet file to read, - for standard input")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &error) {
    const int code = app.exit(error);
    return code == 0 ? EXIT_CODE_OK : EXIT_CODE_USAGE;
  }
  if (encode->parsed()) {
    line.command = Command::encode;
    return check_encode_values(raw, line);
  }
  line.command = decode->parsed() ? Command::decode : Command::info;
  return -1;
}

}  // namespace quartet
