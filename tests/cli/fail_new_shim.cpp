// Preloaded into the tool: the N-th operator new from the start of main (N
// from QUARTET_TEST_FAIL_NEW_AT) throws std::bad_alloc, as under a memory limit.
#include <dlfcn.h>

#include <cstdlib>
#include <new>

namespace {

long calls_left = 0;

using Main = int (*)(int, char**, char**);
Main real_main = nullptr;

int armed_main(int argc, char** argv, char** env) {
  const char* value = std::getenv("QUARTET_TEST_FAIL_NEW_AT");
  calls_left = value ? std::atol(value) : 0;
  return real_main(argc, argv, env);
}

}  // namespace

// Static initialisers run before main and are not counted.
extern "C" int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(),
                                 void (*rtld_fini)(), void* stack_end) {
  using Start = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
  const auto start = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "__libc_start_main"));
  real_main = main;
  return start(armed_main, argc, argv, init, fini, rtld_fini, stack_end);
}

void* operator new(std::size_t size) {
  if (calls_left > 0 && --calls_left == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
