// Preloaded into the tool: limits of other systems on this one.
//   QUARTET_TEST_THREADS=N   threads after the first N cannot start (EAGAIN),
//                            as under a memory or process limit
//   QUARTET_TEST_NO_TMPFILE  no unnamed temporary files, as on NFS or vfat
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

std::atomic<long> threads_started{0};

bool threads_exhausted() {
  const char* limit = std::getenv("QUARTET_TEST_THREADS");
  return limit && threads_started.fetch_add(1) >= std::atol(limit);
}

bool refused(int flags) {
  if ((flags & O_TMPFILE) != O_TMPFILE || !std::getenv("QUARTET_TEST_NO_TMPFILE")) return false;
  errno = EOPNOTSUPP;
  return true;
}

using Open = int (*)(const char*, int, ...);

int open_with(const char* name, const char* path, int flags, va_list rest) {
  // O_TMPFILE includes O_DIRECTORY, so it is not O_CREAT's test alone that says a mode follows.
  const mode_t mode =
      (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(rest, mode_t) : 0;
  if (refused(flags)) return -1;
  return reinterpret_cast<Open>(dlsym(RTLD_NEXT, name))(path, flags, mode);
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  if (threads_exhausted()) return EAGAIN;
  static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  return real(thread, attr, start, arg);
}

extern "C" int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = open_with("open", path, flags, rest);
  va_end(rest);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = open_with("open64", path, flags, rest);
  va_end(rest);
  return fd;
}
