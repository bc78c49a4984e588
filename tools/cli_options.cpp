/*
 * Turns the arguments into a filled CommandLine, or ends early with an exit code after printing
 * help, the version or a refusal. The CLI11 options write straight into the CommandLine, or into
 * RawOptions where the text needs a check with its own message. After parsing, the encode values
 * are checked first, then the inputs and outputs of whichever command was given. The check
 * functions share one convention: -1 means go on, and zero or more is the exit code to return. The
 * options hold references to both structures, which therefore have to live until parsing is over.
 */
#include "cli_options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>

#include "codec_params.h"
#include "exit_codes.h"
#include "file_task.h"
#include "help_text.h"
#include "options.h"
#include "output/audio_output.h"
#include "quartet.h"
#include "report.h"
#include "resampler_setup.h"
#include "tag_names.h"

namespace quartet {

namespace {

const char* const COMMANDS[] = {"encode", "decode", "test", "info"};

// The tag options of other encoders' users, each setting one tag of the file.
struct TagOption {
  const char* option;
  const char* tag;  // the file's name for it
  const char* help;
};

// A position in this table is also the position in RawOptions::named_tags, which ties an option to
// its value. Each tag here has to be a name tag_name_of_file knows, since check_tags uses its
// result directly.
constexpr TagOption TAG_OPTIONS[] = {
    {"--title", "title", "Set the title tag"},
    {"--artist", "artist", "Set the artist tag"},
    {"--album", "album", "Set the album tag"},
    {"--date", "date", "Set the date tag, e.g. 1999 or 1999-05-01"},
    {"--genre", "genre", "Set the genre tag"},
    {"--comment", "comment", "Set the comment tag"},
    {"--track", "tracknumber", "Set the track number tag"},
};

// Values checked after parsing, so that each refusal has its own message.
struct RawOptions {
  // The defaults are kept as text too, so they take the same path through the checks as typed
  // values.
  std::string bitrate = std::to_string(DEFAULT_KBPS);
  std::string stereo = DEFAULT_STEREO;
  std::string encoder = DEFAULT_ENCODER;
  std::vector<std::string> tags;
  // Empty means not given.
  std::string named_tags[std::size(TAG_OPTIONS)];
  // Set by callbacks during parsing, because a typed value equal to the default, as in --raw-rate
  // 44100, would otherwise look like no option at all.
  bool raw_rate_given = false, raw_channels_given = false;
};

// The subcommands belong to the CLI::App, so these pointers are valid only while it lives.
struct Commands {
  CLI::App *encode = nullptr, *decode = nullptr, *test = nullptr, *info = nullptr;
};

void add_inputs(CLI::App& command, CommandLine& line, const char* what) {
  // Not marked as required: check_files reports an empty list in its own words.
  command.add_option("FILE", line.inputs, what)->type_name("");
}

void add_jobs(CLI::App& command, CommandLine& line) {
  // The check sees typed values only, so -j 0 is refused while an absent option leaves jobs at 0,
  // one per core. The empty description keeps the range out of the help text.
  command.add_option("-j,--jobs", line.jobs, "Files worked on at once (default: one per core)")
      ->type_name("N")
      ->check(CLI::Range(1, MAX_JOBS).description(""));
}

void add_output_flags(CLI::App& command, CommandLine& line, const char* output_help) {
  command.add_option("-o,--output", line.output, output_help)->type_name("FILE");
  command
      .add_option("-d,--output-dir", line.output_dir,
                  "Write each output under DIR by its input's name as given (a/b.wav: "
                  "DIR/a/b.qrt), creating directories as needed")
      ->type_name("DIR");
  add_jobs(command, line);
  command.add_flag("-q,--quiet", line.quiet, "No progress line, notes or summary; errors only");
  command.add_flag("-v,--verbose", line.verbose,
                   "Say what was chosen for each file: encoder, stereo mode, resampling, tags");
  command.add_flag("-f,--force", line.force, "Overwrite existing output files");
}

void add_encode_options(CLI::App& encode, CommandLine& line, RawOptions& raw) {
  encode
      .add_option("-b,--bitrate", raw.bitrate,
                  "Bit rate in kbit/s: " + valid_rates_text() + " (default " +
                      std::to_string(DEFAULT_KBPS) + ")")
      ->type_name("KBPS");
  encode
      .add_option("--stereo", raw.stereo,
                  "Coding of a channel pair: auto, joint or separate (auto: the encoder's "
                  "choice for the rate)")
      ->type_name("MODE");
  encode
      .add_option("--encoder", raw.encoder,
                  "Encoder: perceptual (default; decides with a model of hearing) or reference "
                  "(the library's "
                  "exported encoder)")
      ->type_name("NAME");
  encode.add_flag("--no-resample", line.no_resample, "Refuse input that is not at 44100 Hz");
  encode.add_flag(
      "--strict", line.strict,
      "Fail when the input ends before the length its header declares, and leave no output behind");
  encode.add_flag("--downmix", line.downmix,
                  "Mix input with more than two channels down to stereo");
  encode.add_flag("--raw", line.raw.enabled, "Input is headerless 16-bit little-endian PCM");
  // The callback only notes that the option was seen; check_encode_values turns raw input on after
  // parsing.
  encode
      .add_option("--raw-rate", line.raw.rate,
                  "Sample rate of raw input (default 44100; implies --raw)")
      ->type_name("HZ")
      ->check(CLI::Range(1, 768000).description(""))
      ->each([&raw](const std::string&) { raw.raw_rate_given = true; });
  encode
      .add_option("--raw-channels", line.raw.channels,
                  "Channels of raw input (default 2; implies --raw)")
      ->type_name("N")
      ->check(CLI::Range(1, 64).description(""))
      ->each([&raw](const std::string&) { raw.raw_channels_given = true; });
  // One value per --tag, with no extra arguments, keeps `--tag genre=Jazz in.wav` from taking
  // in.wav as a second tag. TakeAll keeps the values of all repetitions.
  encode.add_option("--tag", raw.tags, "Set a tag, e.g. --tag genre=Jazz (repeatable)")
      ->type_name("NAME=VALUE")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  for (size_t i = 0; i < std::size(TAG_OPTIONS); ++i)
    encode.add_option(TAG_OPTIONS[i].option, raw.named_tags[i], TAG_OPTIONS[i].help)
        ->type_name(TAG_OPTIONS[i].tag == std::string("tracknumber") ? "N" : "TEXT");
  add_output_flags(encode, line,
                   "Quartet file to write (only with one input); - for standard output");
  add_inputs(encode, line, "Audio files to read; - for standard input");
}

// Some commands bind an option to the same field, as encode and decode do with strict, so what
// such a field means depends on line.command.
Commands build_parser(CLI::App& app, CommandLine& line, RawOptions& raw) {
  app.name("quartet");
  app.description("quartet: a perceptual audio codec for 16-bit audio at 44100 Hz");
  app.set_version_flag("--version", std::string("quartet ") + QUARTET_VERSION_STRING);
  Commands commands;
  commands.encode = app.add_subcommand("encode", "Encode audio into quartet files");
  add_encode_options(*commands.encode, line, raw);
  commands.encode->footer(encode_footer());

  commands.decode = app.add_subcommand("decode", "Decode quartet files into 16-bit audio");
  commands.decode->add_flag("--strict", line.strict,
                            "Fail on any damaged or missing frame, and leave no output behind");
  commands.decode->add_flag("--reference", line.reference_decoding,
                            "Decode bit for bit as the library's exported functions (and so "
                            "media hosts) do, with a little more noise");
  commands.decode->add_flag("--raw", line.raw_output,
                            "Write headerless 16-bit little-endian interleaved PCM (as encode "
                            "--raw reads it), to FILE.raw by default");
  // The range applies to typed values only, so the initial 0, for output as coded, survives when
  // the option is absent.
  commands.decode
      ->add_option("--rate", line.output_rate,
                   "Resample the output to HZ with libsoxr (default: 44100, as coded)")
      ->type_name("HZ")
      ->check(CLI::Range(MIN_SOURCE_RATE, MAX_OUTPUT_RATE).description(""));
  add_output_flags(*commands.decode, line,
                   "Audio file to write (only with one input): .wav, .flac or .aiff; - for WAV "
                   "on standard output");
  add_inputs(*commands.decode, line, "Quartet files to read; - for standard input");
  commands.decode->footer(decode_footer());

  commands.test =
      app.add_subcommand("test", "Decode quartet files without writing; fail on any damage");
  add_jobs(*commands.test, line);
  commands.test->add_flag("-q,--quiet", line.quiet, "Errors only");
  add_inputs(*commands.test, line, "Quartet files to check; - for standard input");
  commands.test->footer(test_footer());

  commands.info = app.add_subcommand("info", "Describe quartet files");
  commands.info->add_flag("--json", line.json,
                          "One JSON object per file, on one line, for scripts");
  add_inputs(*commands.info, line, "Quartet files to describe; - for standard input");
  commands.info->footer(info_footer());
  return commands;
}

// One of the table's rates in plain digits; 0 for anything else.
int32_t parse_kbps(const std::string& text) {
  // Four digits at most keep std::stoi from throwing on a number too large, and the digit test
  // refuses signs, spaces and units: "+132" and "132k" give 0, while "0132" reads as 132.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  const int32_t kbps = std::stoi(text);
  // The library's own rate lookup decides, so the tool accepts just the rates for which it returns
  // a nonzero frame size.
  return quartet_frame_bytes_of_kbps(kbps) ? kbps : 0;
}

// Prints the message and returns the usage code, so that a check can refuse in a single return
// statement.
int refuse(const std::string& message) {
  report_usage_error(message);
  return EXIT_CODE_USAGE;
}

int check_bitrate(const RawOptions& raw, CommandLine& line) {
  line.kbps = parse_kbps(raw.bitrate);
  if (line.kbps != 0) return -1;
  return refuse(invalid_bitrate_text(raw.bitrate));
}

int check_tags(const RawOptions& raw, CommandLine& line) {
  // The first malformed tag ends the check; tags set before it stay in line.tags, which does not
  // matter as the command is then not run.
  for (const std::string& text : raw.tags) {
    Tag tag;
    if (!parse_tag(text, tag)) return refuse(invalid_tag_text(text));
    set_tag(line.tags, tag.name, tag.value);
  }
  // An empty value counts as not given, so --title "" sets nothing. These options are applied
  // after every --tag, whatever their order on the command line.
  for (size_t i = 0; i < std::size(TAG_OPTIONS); ++i)
    if (!raw.named_tags[i].empty())
      set_tag(line.tags, tag_name_of_file(TAG_OPTIONS[i].tag)->file, raw.named_tags[i]);
  // The file holds UTF-8; bytes of another locale's encoding would be misread.
  for (const Tag& tag : line.tags)
    if (!is_utf8(tag.value)) return refuse(tag_not_utf8_text(tag.name));
  return -1;
}

int check_encode_values(const RawOptions& raw, CommandLine& line) {
  // The checks stop at the first refusal, in the order bit rate, encoder, stereo mode, tags, so
  // the user sees one message at a time.
  if (const int code = check_bitrate(raw, line); code >= 0) return code;
  // Both name lookups report an unknown name as a negative number, so 0 remains a valid choice.
  line.encoder = encoder_by_name(raw.encoder);
  if (line.encoder < 0) return refuse(invalid_encoder_text(raw.encoder));
  line.stereo_mode = stereo_choice_by_name(raw.stereo);
  if (line.stereo_mode < 0) return refuse(invalid_stereo_text(raw.stereo));
  // Either option alone is enough: `--raw-rate 48000` without --raw still reads the input as
  // headerless PCM.
  if (raw.raw_rate_given || raw.raw_channels_given) line.raw.enabled = true;
  return check_tags(raw, line);
}

bool ends_with_qrt(const std::string& path) {
  // Something has to stand before the suffix, so a file called just ".qrt" does not count, and
  // neither does mixed case such as "a.Qrt".
  return path.size() > 4 && (path.compare(path.size() - 4, 4, ".qrt") == 0 ||
                             path.compare(path.size() - 4, 4, ".QRT") == 0);
}

// `quartet encode IN OUT` and `quartet decode IN OUT` keep working: a second
// name that can only be an output (a quartet file or "-" after encode, no
// quartet file after decode) is the output.
void take_legacy_output(CommandLine& line) {
  // Exactly two names and neither -o nor -d are needed. `encode a.wav b.qrt` then writes b.qrt and
  // `decode a.qrt b.wav` writes b.wav, while `decode a.qrt b.qrt` keeps both as inputs.
  if (line.inputs.size() != 2 || !line.output.empty() || !line.output_dir.empty()) return;
  const std::string& second = line.inputs[1];
  const bool is_output = line.command == Command::encode   ? second == "-" || ends_with_qrt(second)
                         : line.command == Command::decode ? !ends_with_qrt(second)
                                                           : false;
  if (!is_output) return;
  // Copied before pop_back, because `second` refers to the element that pop_back destroys.
  line.output = second;
  line.inputs.pop_back();
}

// An output named with a trailing slash, or an existing directory.
bool names_directory(const std::string& output) {
  // With an error code, is_directory returns false instead of throwing when the path cannot be
  // examined; a path that does not exist yet is the usual case for an output.
  std::error_code failed;
  return !output.empty() && output != "-" &&
         (output.back() == '/' || std::filesystem::is_directory(output, failed));
}

int check_files(const std::string& command, CommandLine& line) {
  // Has to come before the checks, which count inputs and look at the output. In `encode - -` the
  // second name becomes standard output here; left among the inputs, it would be refused as a
  // second read of standard input.
  take_legacy_output(line);
  if (line.inputs.empty())
    return refuse(command + ": no input file given (see 'quartet help " + command + "')");
  if (line.quiet && line.verbose)
    return refuse(command + ": -q and -v ask for the opposite; give one");
  if (!line.output.empty() && !line.output_dir.empty())
    return refuse(command + ": -o names one output and -d a directory for them; give one");
  if (names_directory(line.output))
    return refuse(command + ": -o " + line.output +
                  " names a directory; -o names a file, -d DIR a directory for the outputs");
  // An output taken from the second name cannot end up here, since that leaves one input.
  if (!line.output.empty() && line.inputs.size() > 1)
    return refuse(command +
                  ": -o names one output; give one input, or none and let each input name its own");
  if (std::count(line.inputs.begin(), line.inputs.end(), "-") > 1)
    return refuse(command + ": standard input can be read only once");
  return -1;
}

int show_help(CLI::App& app, int argc, char** argv) {
  if (argc < 3) {
    std::fputs(overview_text().c_str(), stdout);
    return EXIT_CODE_OK;
  }
  const std::string name = argv[2];
  // Checked first because get_subcommand throws for a name it does not know.
  if (std::find(std::begin(COMMANDS), std::end(COMMANDS), name) == std::end(COMMANDS))
    return refuse("unknown command '" + name +
                  "'; the commands are encode, decode, test, info and help");
  // The text comes from the parser itself, which is why the parser is built before help is
  // handled.
  std::fputs(app.get_subcommand(name)->help("quartet").c_str(), stdout);
  return EXIT_CODE_OK;
}

// "quartet: encode: unknown option '--bogus' (see 'quartet help encode')":
// the first of them, as the user wrote it up to any "=VALUE".
std::string unknown_option_text(const std::string& command, const CLI::App& app) {
  // The argument true also collects what the subcommands could not place, which is where leftovers
  // after a command name are kept.
  const std::vector<std::string> extras = app.remaining(true);
  std::string first = extras.empty() ? std::string() : extras.front();
  // rfind with position 0 tests for a prefix. "--bogus=1" is shown as "--bogus", while "-x=1"
  // stays whole because only long options are cut.
  if (const size_t equals = first.find('=');
      first.rfind("--", 0) == 0 && equals != std::string::npos)
    first.resize(equals);
  const std::string what = first.rfind('-', 0) == 0 ? "unknown option" : "unexpected argument";
  return "quartet: " + command + ": " + what + " '" + first + "' (see 'quartet help " + command +
         "')\n";
}

// "quartet: decode: --jobs: Value 0 not in range 1 to 64"
std::string failure_text(const std::string& command, const CLI::Error& error) {
  std::string text = "quartet: " + (command.empty() ? "" : command + ": ") + error.what() + "\n";
  text += "Run 'quartet help" + (command.empty() ? "" : " " + command) + "' for the options.\n";
  return text;
}

}  // namespace

int parse_command_line(int argc, char** argv, CommandLine& line) {
  // A call without arguments is a usage error, so the overview goes to standard error; asked for
  // with help or --help, the same text goes to standard output with success.
  if (argc < 2) {
    std::fputs(overview_text().c_str(), stderr);
    return EXIT_CODE_USAGE;
  }
  CLI::App app;
  RawOptions raw;
  const Commands commands = build_parser(app, line, raw);
  const std::string first = argv[1];
  // Handled before parsing, as help is not one of the parser's subcommands.
  if (first == "help") return show_help(app, argc, argv);
  if (first == "-h" || first == "--help") {
    std::fputs(overview_text().c_str(), stdout);
    return EXIT_CODE_OK;
  }
  const bool known =
      std::find(std::begin(COMMANDS), std::end(COMMANDS), first) != std::end(COMMANDS);
  // The first argument has to be the command itself: `quartet -q encode a.wav` is refused here
  // with "-q" as the unknown command.
  if (!known && first != "--version")
    return refuse("unknown command '" + first +
                  "'; the commands are encode, decode, test, info and help");
  try {
    // CLI11 reports help, version and errors alike by throwing. The handlers go from the special
    // to the general, since CallForHelp and ExtrasError both derive from ParseError and would be
    // caught by its handler if it came first.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.get_subcommand(first)->help("quartet").c_str(), stdout);
    return EXIT_CODE_OK;
  } catch (const CLI::ExtrasError&) {
    std::fputs(unknown_option_text(first, app).c_str(), stderr);
    return EXIT_CODE_USAGE;
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --version
    // When the line began with --version there is no command to name, so the message leaves it
    // out.
    std::fputs(failure_text(known ? first : "", error).c_str(), stderr);
    return EXIT_CODE_USAGE;
  }
  if (commands.encode->parsed()) {
    line.command = Command::encode;
    // Runs for encode alone, so kbps stays 0 for the other commands.
    if (const int code = check_encode_values(raw, line); code >= 0) return code;
  } else {
    line.command = commands.decode->parsed() ? Command::decode
                   : commands.test->parsed() ? Command::test
                                             : Command::info;
  }
  return check_files(first, line);
}

}  // namespace quartet
