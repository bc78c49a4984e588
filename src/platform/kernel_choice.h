// The kernels chosen for a processor.
#pragma once

#include "dsp/kernel_slots.h"
#include "platform/processor_info.h"

namespace quartet {

struct KernelChoice {
  QmfSplitKernel split;
  QmfMergeKernel merge;
  MaxMagnitudeKernel magnitude;
};

// Pure: the generic kernels, replaced step by step as the processor allows.
KernelChoice select_kernels(const ProcessorInfo& info);

}  // namespace quartet
