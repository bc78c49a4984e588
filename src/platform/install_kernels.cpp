#include "platform/install_kernels.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "dsp/kernel_slots.h"
#include "platform/kernel_choice.h"
#include "platform/processor_info.h"

namespace quartet {

std::atomic<int32_t> kernel_install_count{0};

namespace {

void install_detected_kernels() {
  ProcessorInfo info;
  detect_processor(&info);
  const KernelChoice choice = select_kernels(info);
  qmf_split_kernel = choice.split;
  qmf_merge_kernel = choice.merge;
  max_magnitude_kernel = choice.magnitude;
}

}  // namespace

void install_kernels() {
  kernel_install_count.fetch_add(1, std::memory_order_relaxed);
  // call_once also makes the slot writes visible to every thread whose call returns.
  static std::once_flag installed;
  std::call_once(installed, install_detected_kernels);
}

}  // namespace quartet
