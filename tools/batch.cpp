#include "batch.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "codec_params.h"
#include "exit_codes.h"
#include "output/output_directory.h"
#include "progress.h"
#include "report.h"

namespace quartet {

namespace {

size_t worker_count(const CommandLine& line, size_t files) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t wanted = line.jobs > 0 ? size_t(line.jobs) : std::min<size_t>(cores, MAX_JOBS);
  return std::min(wanted, files);
}

// What was done and what failed: "11 encoded, 7 failed: 1:02.500 of audio
// in 0:03.100, ..."; "2 failed" when nothing was done. A file done with damage
// (written, exit code 8) is done and counted apart.
void print_total(const char* verb, const std::vector<FileResult>& results, double elapsed) {
  uint64_t samples = 0;
  size_t done = 0, damaged = 0;
  for (const FileResult& result : results) {
    samples += result.samples;
    if (!result.done) continue;
    ++done;
    if (result.code != EXIT_CODE_OK) ++damaged;
  }
  const size_t failed = results.size() - done;
  std::string line;
  if (done > 0) {
    line = std::to_string(done) + " " + verb;
    if (damaged > 0) line += " (" + std::to_string(damaged) + " damaged)";
  }
  if (failed > 0) line += (done > 0 ? ", " : "") + std::to_string(failed) + " failed";
  if (done > 0) {
    const double seconds = double(samples) / SAMPLE_RATE;
    line += ": " + format_duration(seconds) + " of audio in " + format_duration(elapsed);
    if (samples > 0 && elapsed > 1e-6) {
      char speed[48];
      std::snprintf(speed, sizeof speed, ", %.1fx real time", seconds / elapsed);
      line += speed;
    }
  }
  write_message("quartet: " + line + "\n");
}

// Runs `work` on up to `count` threads. One the system cannot start (a memory
// or thread limit) is left out and the others share the work; with none, this
// thread does it. Started without an allocation of their own, so that a
// thread that cannot start is never an exception.
template <typename Work>
void run_on_threads(size_t count, Work& work) {
  std::vector<pthread_t> threads(count);
  const auto start = [](void* arg) -> void* {
    (*static_cast<Work*>(arg))();
    return nullptr;
  };
  size_t started = 0;
  while (started < count && pthread_create(&threads[started], nullptr, start, &work) == 0)
    ++started;
  if (started == 0) work();
  for (size_t i = 0; i < started; ++i) pthread_join(threads[i], nullptr);
}

// The file a path names, whatever its spelling.
std::string file_key(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
  if (failed) return path;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, failed);
  return failed ? absolute.lexically_normal().string() : resolved.string();
}

// A later input whose output is an earlier one's fails instead of replacing
// that file or meeting it as "already exists".
void refuse_shared_outputs(const std::vector<FileTask>& tasks, std::vector<FileResult>& results) {
  std::map<std::string, size_t> first_with;
  for (size_t i = 0; i < tasks.size(); ++i) {
    if (tasks[i].output.empty() || tasks[i].output == "-") continue;
    const auto [at, added] = first_with.emplace(file_key(tasks[i].output), i);
    if (added) continue;
    report_error(tasks[i].input,
                 "its output " + tasks[i].output + " is also that of " + tasks[at->second].input);
    results[i].code = EXIT_CODE_USAGE;
  }
}

}  // namespace

std::string default_output(const std::string& input, const char* extension) {
  if (input == "-") return "-";
  const size_t slash = input.find_last_of('/');
  const size_t dot = input.find_last_of('.');
  const bool has_extension =
      dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
  return (has_extension ? input.substr(0, dot) : input) + extension;
}

int run_batch(const CommandLine& line, const char* verb, const char* extension,
              FileRunner run_one) {
  const size_t files = line.inputs.size();
  std::vector<FileTask> tasks(files);
  for (size_t i = 0; i < files; ++i) {
    tasks[i].input = line.inputs[i];
    tasks[i].output = extension == nullptr   ? ""
                      : !line.output.empty() ? line.output
                                             : default_output(line.inputs[i], extension);
    tasks[i].show_progress = files == 1;
  }
  std::vector<FileResult> results(files);
  BatchProgress progress;
  if (files > 1) {
    start_batch_progress(progress, files, line.quiet);
    for (size_t i = 0; i < files; ++i) tasks[i].progress_slot = &progress.slots[i];
  }
  if (extension != nullptr && !line.output_dir.empty())
    for (size_t i = 0; i < files; ++i) {
      std::string why;
      tasks[i].output = output_in_directory(line.output_dir, tasks[i].input, extension, why);
      tasks[i].make_directories = true;
      if (!tasks[i].output.empty()) continue;
      report_error(input_name(tasks[i].input), why);
      results[i].code = EXIT_CODE_USAGE;
    }
  refuse_shared_outputs(tasks, results);
  const auto start = std::chrono::steady_clock::now();
  std::atomic<size_t> next{0};
  // An exception in a worker goes on to the caller, as it would without workers.
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto work = [&] {
    try {
      for (size_t i; (i = next.fetch_add(1)) < files;) {
        if (results[i].code == EXIT_CODE_OK) run_one(line, tasks[i], results[i]);
        if (files > 1) finish_batch_file(progress, i, results[i].samples);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
    }
  };
  const size_t workers = worker_count(line, files);
  if (workers <= 1)
    work();
  else
    run_on_threads(workers, work);
  if (files > 1) end_batch_progress(progress);
  if (failure) std::rethrow_exception(failure);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (files > 1 && !line.quiet) print_total(verb, results, elapsed);
  for (const FileResult& result : results)
    if (result.code != EXIT_CODE_OK) return result.code;
  return EXIT_CODE_OK;
}

}  // namespace quartet
