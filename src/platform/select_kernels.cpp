// From a processor description to the kernels of the three slots.
#include "platform/kernel_choice.h"
#include "platform/qmf_kernels.h"
#include "platform/target.h"

namespace quartet {

// Later steps override earlier ones.
KernelChoice select_kernels(const ProcessorInfo& info) {
  KernelChoice choice{qmf_split_generic, qmf_merge_generic, max_magnitude};
  if (info.valid != 1) return choice;
  if (info.family == 5) {
    choice.split = qmf_split_family5;
    choice.merge = qmf_merge_family5;
  }
#if QUARTET_X86
  if (info.has_mmx) choice.merge = qmf_merge_fixed16;
  if (info.has_sse) choice.split = qmf_split_sse;
#endif
  return choice;
}

}  // namespace quartet
