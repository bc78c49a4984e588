#include "safe_output.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "exit_codes.h"
#include "file_task.h"

namespace quartet {

namespace {

const char EXISTS_CAUSE[] = "already exists (use --force to overwrite)";
const char TERMINAL_CAUSE[] = "is a terminal; redirect it or name an output file";

// The temporary files that an interrupt must remove, one slot per file being
// written (several files are written at once); a slot is cleared once its
// file is renamed or removed. Fixed buffers: the signal handler may not allocate.
constexpr int PENDING_SLOTS = MAX_JOBS;
char pending_temp[PENDING_SLOTS][4096];
std::atomic<int> pending_state[PENDING_SLOTS];  // 0 free, 1 being filled, 2 set

void on_interrupt(int signal_number) {
  for (int i = 0; i < PENDING_SLOTS; ++i)
    if (pending_state[i].load() == 2) unlink(pending_temp[i]);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// The slot holding `path`, or -1 when all are taken (the file is then not
// removed on an interrupt).
int set_pending_temp(const std::string& path) {
  if (path.size() >= sizeof pending_temp[0]) return -1;
  for (int i = 0; i < PENDING_SLOTS; ++i) {
    int expected = 0;
    if (!pending_state[i].compare_exchange_strong(expected, 1)) continue;
    std::memcpy(pending_temp[i], path.c_str(), path.size() + 1);
    pending_state[i].store(2);
    return i;
  }
  return -1;
}

void clear_pending_temp(SafeOutput& out) {
  if (out.pending_slot >= 0) pending_state[out.pending_slot].store(0);
  out.pending_slot = -1;
}

std::string cannot_create_cause() { return std::string("cannot create: ") + std::strerror(errno); }

std::string directory_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t default_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Moves temp onto target; without force never replaces a file that appeared meanwhile.
int move_into_place(const SafeOutput& out, std::string& why) {
  if (!out.force) {
    if (renameat2(AT_FDCWD, out.temp.c_str(), AT_FDCWD, out.target.c_str(), RENAME_NOREPLACE) == 0)
      return EXIT_CODE_OK;
    if (errno == EEXIST) {
      why = EXISTS_CAUSE;
      return EXIT_CODE_OUTPUT_EXISTS;
    }
    if (errno != EINVAL && errno != ENOSYS) {
      why = cannot_create_cause();
      return EXIT_CODE_CANNOT_WRITE;
    }
  }
  if (rename(out.temp.c_str(), out.target.c_str()) == 0) return EXIT_CODE_OK;
  why = cannot_create_cause();
  return EXIT_CODE_CANNOT_WRITE;
}

std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A file without a name in the target's directory, or -1 where that is not
// to be had (no O_TMPFILE, or no /proc to link it into place through).
// Readable too, as mkstemp's files are: a FLAC output's comments are written
// into the complete file.
int open_unnamed(const std::string& target) {
  const int fd = open(directory_of(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (access(descriptor_path(fd).c_str(), F_OK) == 0) return fd;
  close(fd);
  return -1;
}

int open_hidden_temp(SafeOutput& out) {
  // Cut so that the longest target's temporary name is still a valid name.
  const std::string suffix = ".XXXXXX";
  const std::string base = base_of(out.target).substr(0, NAME_MAX - 1 - suffix.size());
  std::string name = directory_of(out.target) + "/." + base + suffix;
  const int fd = mkstemp(name.data());
  if (fd < 0) return -1;
  out.temp = name;
  out.pending_slot = set_pending_temp(out.temp);
  fchmod(fd, default_file_mode());
  return fd;
}

// Gives the unnamed file the hidden temporary name, for a rename over the target.
bool link_as_temp(SafeOutput& out, const std::string& from) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int fd = open_hidden_temp(out);
    if (fd < 0) return false;
    close(fd);
    unlink(out.temp.c_str());
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, out.temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return true;
    clear_pending_temp(out);
    out.temp.clear();
    if (errno != EEXIST) return false;
  }
  return false;
}

// Links the unnamed file in: at the target itself when nothing may be
// replaced, else under a temporary name that is then renamed over it.
int link_into_place(SafeOutput& out, std::string& why) {
  const std::string from = descriptor_path(fileno(out.file));
  if (!out.force) {
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, out.target.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return EXIT_CODE_OK;
    if (errno == EEXIST) {
      why = EXISTS_CAUSE;
      return EXIT_CODE_OUTPUT_EXISTS;
    }
    why = cannot_create_cause();
    return EXIT_CODE_CANNOT_WRITE;
  }
  if (!link_as_temp(out, from)) {
    why = cannot_create_cause();
    return EXIT_CODE_CANNOT_WRITE;
  }
  return EXIT_CODE_OK;
}

// Links followed at most, as the kernel does.
constexpr int MAX_LINKS = 40;

// A link that /proc makes (/proc/self/fd/1, reached from /dev/stdout or
// /dev/fd/1) stands for an open descriptor, not for a name to replace.
bool is_descriptor_link(const std::string& link) {
  struct statfs fs;
  return statfs(directory_of(link).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The number of this process's descriptor that a /proc link names, or -1.
int own_descriptor(const std::string& link) {
  struct stat directory, own;
  if (stat(directory_of(link).c_str(), &directory) != 0 || stat("/proc/self/fd", &own) != 0 ||
      directory.st_dev != own.st_dev || directory.st_ino != own.st_ino)
    return -1;
  const std::string name = base_of(link);
  char* end = nullptr;
  const long number = std::strtol(name.c_str(), &end, 10);
  if (name.empty() || *end != '\0' || number < 0 || number > INT_MAX) return -1;
  return int(number);
}

// Follows the links `out.target` ends in, so that what is replaced is the
// file they lead to; one that does not exist yet is created where they lead.
// Stops at a link to a descriptor, which is written directly.
int follow_links(SafeOutput& out, std::string& why) {
  std::string path = out.target;
  for (int links = 0; links < MAX_LINKS; ++links) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      out.target = path;
      return EXIT_CODE_OK;
    }
    if (is_descriptor_link(path)) {
      out.target = path;
      out.direct = true;
      out.descriptor = own_descriptor(path);
      return EXIT_CODE_OK;
    }
    std::string to(size_t(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
    const ssize_t length = readlink(path.c_str(), to.data(), to.size());
    if (length <= 0 || size_t(length) >= to.size()) {  // changed meanwhile: the open says why
      out.target = path;
      return EXIT_CODE_OK;
    }
    to.resize(size_t(length));
    // Relative to the link's directory; the kernel takes ".." after links, so no folding.
    path = to.front() == '/' ? to : directory_of(path) + "/" + to;
  }
  errno = ELOOP;
  why = cannot_create_cause();
  return EXIT_CODE_CANNOT_WRITE;
}

// Same inode: another name, a link or standard output opened on the input.
bool is_input_file(const std::string& path, int input_fd) {
  struct stat input, output;
  if (input_fd < 0 || fstat(input_fd, &input) != 0 || !S_ISREG(input.st_mode)) return false;
  const int found = path == "-" ? fstat(STDOUT_FILENO, &output) : stat(path.c_str(), &output);
  return found == 0 && output.st_dev == input.st_dev && output.st_ino == input.st_ino;
}

}  // namespace

int prepare_output(SafeOutput& out, const std::string& path, bool force, int input_fd,
                   std::string& why) {
  out = SafeOutput{};
  out.target = path;
  out.force = force;
  if (is_input_file(path, input_fd)) {
    why = "is also the input; choose another output";
    return EXIT_CODE_USAGE;
  }
  if (path == "-") {
    if (isatty(STDOUT_FILENO)) {
      why = TERMINAL_CAUSE;
      return EXIT_CODE_USAGE;
    }
    out.direct = true;
    return EXIT_CODE_OK;
  }
  const int followed = follow_links(out, why);
  if (followed != EXIT_CODE_OK) return followed;
  if (out.descriptor >= 0 && isatty(out.descriptor)) {
    why = TERMINAL_CAUSE;
    return EXIT_CODE_USAGE;
  }
  if (out.direct) return EXIT_CODE_OK;
  struct stat info;
  if (stat(out.target.c_str(), &info) != 0) {
    if (errno == ENOENT) return EXIT_CODE_OK;
    why = cannot_create_cause();
    return EXIT_CODE_CANNOT_WRITE;
  }
  if (S_ISDIR(info.st_mode)) {
    why = "is a directory";
    return EXIT_CODE_CANNOT_WRITE;
  }
  if (!S_ISREG(info.st_mode)) {
    out.direct = true;  // a device or a pipe: nothing to protect
    return EXIT_CODE_OK;
  }
  if (!force) {
    why = EXISTS_CAUSE;
    return EXIT_CODE_OUTPUT_EXISTS;
  }
  return EXIT_CODE_OK;
}

int open_output(SafeOutput& out, std::string& why) {
  if (out.target == "-") {
    out.file = stdout;
    return EXIT_CODE_OK;
  }
  int fd = -1;
  if (out.descriptor >= 0) {
    fd = fcntl(out.descriptor, F_DUPFD_CLOEXEC, 0);  // its offset and flags, as standard output's
  } else if (out.direct) {
    // Another process's descriptor is opened as a shell's redirection opens it.
    const int truncate = is_descriptor_link(out.target) ? O_TRUNC : 0;
    fd = open(out.target.c_str(), O_WRONLY | truncate | O_CLOEXEC);
  } else {
    fd = open_unnamed(out.target);
    out.unnamed = fd >= 0;
    if (fd < 0) fd = open_hidden_temp(out);
  }
  if (fd < 0) {
    why = cannot_create_cause();
    return EXIT_CODE_CANNOT_WRITE;
  }
  out.file = fdopen(fd, "wb");
  if (!out.file) {
    why = cannot_create_cause();
    close(fd);
    abandon_output(out);
    return EXIT_CODE_CANNOT_WRITE;
  }
  return EXIT_CODE_OK;
}

int commit_output(SafeOutput& out, std::string& why) {
  if (!out.file) return EXIT_CODE_OK;
  const bool flushed = fflush(out.file) == 0 && !ferror(out.file);
  const int saved_errno = errno;
  // An unnamed file is linked while it is still open.
  const int linked = flushed && out.unnamed ? link_into_place(out, why) : EXIT_CODE_OK;
  bool closed = true;
  if (out.file != stdout) closed = fclose(out.file) == 0;
  out.file = nullptr;
  if (!flushed || !closed) {
    why = std::string("write failed: ") + std::strerror(flushed ? errno : saved_errno);
    abandon_output(out);
    return EXIT_CODE_FAILED;
  }
  const int code = linked != EXIT_CODE_OK || out.temp.empty() ? linked : move_into_place(out, why);
  if (code != EXIT_CODE_OK) {
    abandon_output(out);
    return code;
  }
  clear_pending_temp(out);
  out.temp.clear();
  return EXIT_CODE_OK;
}

void abandon_output(SafeOutput& out) {
  if (out.file && out.file != stdout) fclose(out.file);
  out.file = nullptr;
  if (!out.temp.empty()) {
    unlink(out.temp.c_str());
    clear_pending_temp(out);
    out.temp.clear();
  }
}

void remove_pending_output() {
  for (int i = 0; i < PENDING_SLOTS; ++i)
    if (pending_state[i].load() == 2) unlink(pending_temp[i]);
}

void install_interrupt_cleanup() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    // Ignored by whoever started the tool (nohup, a script's background job): left so.
    struct sigaction inherited;
    if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
      continue;
    std::signal(signal_number, on_interrupt);
  }
  // Past the file-size limit a write then fails with EFBIG, reported and
  // cleaned up as any failed write, instead of the signal killing the tool.
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace quartet
