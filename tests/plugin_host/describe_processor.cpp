// Prints what processor detection found on this machine, one "name value" per
// line, for tests that change what the system reports (a registry key, a
// mask) and check what the detection makes of it.
#include <cstdint>
#include <cstdio>

#include "platform/install_kernels.h"
#include "platform/kernel_choice.h"
#include "platform/processor_info.h"

int main() {
  using namespace quartet;
  const ProcessorFacts facts = query_processor_facts();
  ProcessorInfo info{};
  describe_processor(facts, &info);
  std::printf("processor_class %d\n", facts.processor_class);
  std::printf("floating_point_processor %d\n", facts.floating_point_processor ? 1 : 0);
  std::printf("cpuid_present %d\n", facts.cpuid_present ? 1 : 0);
  std::printf("sse_usable %d\n", facts.sse_usable ? 1 : 0);
  const struct {
    const char* name;
    int32_t value;
  } fields[] = {{"valid", info.valid},     {"family", info.family},
                {"model", info.model},     {"stepping", info.stepping},
                {"has_mmx", info.has_mmx}, {"has_msr", info.has_msr},
                {"has_tsc", info.has_tsc}, {"family6_or_mmx", info.family6_or_mmx},
                {"has_sse", info.has_sse}, {"has_sse2", info.has_sse2}};
  for (const auto& field : fields) std::printf("%s %d\n", field.name, field.value);
  const uint32_t tiers = detected_tiers();
  std::printf("tiers");
  for (const CpuTier& tier : CPU_TIERS) {
    if ((tiers & tier.bit) != 0) std::printf(" %s", tier.name);
  }
  std::printf("%s\n", tiers == 0 ? " none" : "");
  return 0;
}
