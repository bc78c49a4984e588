// Turns the operating system's and the processor's answers into ProcessorInfo.
#include <cstdint>

#include "platform/processor_info.h"

namespace quartet {

namespace {

int32_t feature(uint32_t features, int32_t bit) {
  return static_cast<int32_t>((features >> bit) & 1u);
}

// Refines the operating system's class from CPUID leaf 1, when there is one.
void read_signature(const ProcessorFacts& facts, ProcessorInfo& info) {
  // Without leaf 1 the family set from the class stands, and every feature field stays 0.
  if (!facts.cpuid_present || facts.highest_leaf == 0) return;
  // Takes the four-bit base fields alone, without the extended family and model, so family never
  // exceeds 15.
  info.family = static_cast<int32_t>((facts.signature >> 8) & 0xFu);
  info.model = static_cast<int32_t>((facts.signature >> 4) & 0xFu);
  info.stepping = static_cast<int32_t>(facts.signature & 0xFu);
  info.family6_or_mmx = info.family >= 6 ? 1 : 0;
  info.has_msr = feature(facts.features, FEATURE_MSR);
  info.has_tsc = feature(facts.features, FEATURE_TSC);
  if (!feature(facts.features, FEATURE_MMX)) return;
  // Set before the floating-point test: a family 5 processor with MMX but no floating-point unit
  // ends with family6_or_mmx 1 and has_mmx 0.
  info.family6_or_mmx = 1;
  // The vector units count only together with a floating-point processor.
  if (!facts.floating_point_processor) return;
  info.has_mmx = 1;
  info.has_sse = feature(facts.features, FEATURE_SSE);
  info.has_sse2 = feature(facts.features, FEATURE_SSE2);
}

}  // namespace

void describe_processor(const ProcessorFacts& facts, ProcessorInfo* info) {
  // Starting from zeros and copying the whole struct at the end keeps earlier contents of info out
  // of the result.
  ProcessorInfo found{};
  found.valid = 1;
  switch (facts.processor_class) {
    case PROCESSOR_CLASS_386:
      found.family = 3;  // nothing more to learn
      break;
    case PROCESSOR_CLASS_486:
      found.family = 4;
      read_signature(facts, found);
      break;
    case PROCESSOR_CLASS_586:
      found.family = 5;
      read_signature(facts, found);
      break;
    default:
      found.family = 0;  // a class the choice does not know
      break;
  }
  // Withdraws SSE and SSE2 together but leaves has_mmx, which does not depend on this check.
  if ((found.has_sse || found.has_sse2) && !facts.sse_usable) {
    found.has_sse = 0;
    found.has_sse2 = 0;
  }
  *info = found;
}

void detect_processor(ProcessorInfo* info) { describe_processor(query_processor_facts(), info); }

void describe_vector_extensions(const ProcessorFacts& facts, const ProcessorInfo& info,
                                VectorExtensions* extensions) {
  VectorExtensions found{};
  // info must come from the same facts: has_sse2 already carries the floating-point and
  // operating-system conditions, which the raw SSE4.1 bit does not.
  found.has_sse41 = info.has_sse2 != 0 ? feature(facts.features_ecx, FEATURE_SSE41) : 0;
  const bool avx_state = feature(facts.features_ecx, FEATURE_OSXSAVE) != 0 &&
                         feature(facts.features_ecx, FEATURE_AVX) != 0 && facts.ymm_state_saved;
  // AVX2 and FMA form one tier, so lacking either gives 0. Without leaf 7 its features read 0,
  // which also leaves the tier off.
  if (found.has_sse41 != 0 && avx_state && feature(facts.features_ecx, FEATURE_FMA) != 0) {
    found.has_avx2_fma = feature(facts.leaf7_features, FEATURE7_AVX2);
  }
  *extensions = found;
}

}  // namespace quartet
