// Preloaded into the tool: the N-th zero-filled allocation that the program
// itself asks for from the start of main (N from QUARTET_TEST_FAIL_CALLOC_AT)
// gets null, as when memory runs out inside the codec, which takes all its
// memory so. The libraries the tool links keep theirs.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

extern "C" void* __libc_calloc(std::size_t count, std::size_t size);

namespace {

std::atomic<long> calls_left{0};
const void* program_base = nullptr;

using Main = int (*)(int, char**, char**);
Main real_main = nullptr;

int armed_main(int argc, char** argv, char** env) {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(real_main), &info) != 0) program_base = info.dli_fbase;
  const char* value = std::getenv("QUARTET_TEST_FAIL_CALLOC_AT");
  calls_left = value ? std::atol(value) : 0;
  return real_main(argc, argv, env);
}

bool called_by_program(void* return_address) {
  Dl_info info;
  return program_base != nullptr && dladdr(return_address, &info) != 0 &&
         info.dli_fbase == program_base;
}

}  // namespace

extern "C" int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(),
                                 void (*rtld_fini)(), void* stack_end) {
  using Start = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
  const auto start = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "__libc_start_main"));
  real_main = main;
  return start(armed_main, argc, argv, init, fini, rtld_fini, stack_end);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
  if (calls_left.load() > 0 && called_by_program(__builtin_return_address(0)) &&
      calls_left.fetch_sub(1) == 1)
    return nullptr;
  return __libc_calloc(count, size);
}
