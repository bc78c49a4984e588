#include "platform/install_kernels.h"

#include <mutex>

namespace quartet {

void install_kernels() {
  static std::once_flag once;
  std::call_once(once, [] {});  // the generic kernels are the defaults
}

}  // namespace quartet
