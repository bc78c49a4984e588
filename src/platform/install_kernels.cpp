/*
 * Describes the processor, narrows its tiers by the environment's mask and publishes the resulting
 * table through an atomic pointer that kernels() reads. The detected_ functions repeat the
 * processor query on each call and leave the published table alone.
 */
#include "platform/install_kernels.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "built_once.h"
#include "kernel_table.h"
#include "platform/kernel_choice.h"
#include "platform/processor_info.h"

namespace quartet {

std::atomic<int32_t> kernel_install_count{0};

namespace {

struct Description {
  ProcessorInfo info;
  VectorExtensions extensions;
};

Description describe_this_machine() {
  const ProcessorFacts facts = query_processor_facts();
  Description found{};
  // Must come first, since describe_vector_extensions reads the info filled here.
  describe_processor(facts, &found.info);
  describe_vector_extensions(facts, found.info, &found.extensions);
  return found;
}

}  // namespace

KernelTable detected_kernels(uint32_t mask) {
  const Description machine = describe_this_machine();
  return select_kernels(machine.info, machine.extensions, mask);
}

uint32_t detected_tiers() {
  const Description machine = describe_this_machine();
  return available_tiers(machine.info, machine.extensions);
}

std::atomic<const KernelTable*> filled_kernel_table{nullptr};

namespace {

KernelTable kernels_for_this_process() {
  return detected_kernels(parse_cpu_mask(std::getenv(CPU_MASK_VARIABLE)));
}

}  // namespace

const KernelTable& fill_kernel_table() {
  // Filled by the first caller; the others wait until it is complete.
  const KernelTable& table = built_once<KernelTable, kernels_for_this_process>();
  // The release pairs with the acquire load in kernels(), so a thread that sees the pointer also
  // sees the filled entries. Later calls store the same address again.
  filled_kernel_table.store(&table, std::memory_order_release);
  return table;
}

void install_kernels() {
  kernel_install_count.fetch_add(1, std::memory_order_relaxed);
  (void)fill_kernel_table();
}

}  // namespace quartet
