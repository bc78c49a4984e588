// A process-wide table built on first use, once, through pthread_once. The
// shipped library carries its own C++ runtime, whose guard for function-local
// statics a sanitizer in the host cannot see; pthread_once it can, so the
// ordering between the build and every later read stays visible.
#pragma once

#include <pthread.h>

#include <new>

namespace quartet {

template <typename T, T (*Make)()>
const T& built_once() {
  // Both are constant-initialised: no guard of their own.
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  alignas(T) static unsigned char storage[sizeof(T)];
  pthread_once(&once, [] { new (storage) T(Make()); });
  return *std::launder(reinterpret_cast<const T*>(storage));
}

}  // namespace quartet
