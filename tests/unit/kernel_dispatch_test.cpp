// Processor description, kernel choice and the once-per-process installation,
// with synthetic processors for every kind the choice distinguishes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "dsp/kernel_slots.h"
#include "platform/install_kernels.h"
#include "platform/kernel_choice.h"
#include "platform/processor_info.h"
#include "platform/qmf_kernels.h"
#include "platform/target.h"

namespace quartet {
namespace {

constexpr uint32_t bit(int32_t n) { return 1u << n; }

constexpr uint32_t FPU = bit(FEATURE_FPU);
constexpr uint32_t TSC = bit(FEATURE_TSC);
constexpr uint32_t MSR = bit(FEATURE_MSR);
constexpr uint32_t MMX = bit(FEATURE_MMX);
constexpr uint32_t SSE = bit(FEATURE_SSE);
constexpr uint32_t SSE2 = bit(FEATURE_SSE2);

// A processor with CPUID leaf 1 and a floating-point processor.
ProcessorFacts cpuid_processor(int32_t processor_class, uint32_t family, uint32_t features) {
  ProcessorFacts facts{};
  facts.processor_class = processor_class;
  facts.floating_point_processor = true;
  facts.cpuid_present = true;
  facts.highest_leaf = 1;
  facts.signature = (family << 8) | (2u << 4) | 3u;  // model 2, stepping 3
  facts.features = features;
  facts.sse_usable = true;
  return facts;
}

ProcessorFacts without_floating_point_key(ProcessorFacts facts) {
  facts.floating_point_processor = false;
  return facts;
}

ProcessorFacts sse_refused(ProcessorFacts facts) {
  facts.sse_usable = false;
  return facts;
}

ProcessorFacts without_cpuid(int32_t processor_class) {
  ProcessorFacts facts{};
  facts.processor_class = processor_class;
  facts.floating_point_processor = true;
  return facts;
}

TEST(DescribeProcessor, ReadsTheSignatureAndTheFeatureBits) {
  ProcessorInfo info{};
  describe_processor(cpuid_processor(PROCESSOR_CLASS_586, 6, FPU | TSC | MSR | MMX | SSE | SSE2),
                     &info);
  EXPECT_EQ(info.valid, 1);
  EXPECT_EQ(info.family, 6);
  EXPECT_EQ(info.model, 2);
  EXPECT_EQ(info.stepping, 3);
  EXPECT_EQ(info.has_mmx, 1);
  EXPECT_EQ(info.has_msr, 1);
  EXPECT_EQ(info.has_tsc, 1);
  EXPECT_EQ(info.family6_or_mmx, 1);
  EXPECT_EQ(info.has_sse, 1);
  EXPECT_EQ(info.has_sse2, 1);
}

TEST(DescribeProcessor, OnlyTheFourBitsOfTheFamilyFieldCount) {
  ProcessorFacts facts = cpuid_processor(PROCESSOR_CLASS_586, 0xF, FPU);
  facts.signature |= 0x0FF00000u;  // extended family, outside bits 8..11
  ProcessorInfo info{};
  describe_processor(facts, &info);
  EXPECT_EQ(info.family, 15);
  EXPECT_EQ(info.family6_or_mmx, 1);
}

TEST(DescribeProcessor, MmxWithoutTheFloatingPointKeyCountsForNothing) {
  ProcessorInfo info{};
  describe_processor(
      without_floating_point_key(cpuid_processor(PROCESSOR_CLASS_586, 6, MMX | SSE | SSE2)), &info);
  EXPECT_EQ(info.has_mmx, 0);
  EXPECT_EQ(info.has_sse, 0);
  EXPECT_EQ(info.has_sse2, 0);
  EXPECT_EQ(info.family6_or_mmx, 1);  // MMX is still reported there
}

TEST(DescribeProcessor, SseWithoutMmxIsNotExamined) {
  ProcessorInfo info{};
  describe_processor(cpuid_processor(PROCESSOR_CLASS_586, 6, FPU | SSE | SSE2), &info);
  EXPECT_EQ(info.has_mmx, 0);
  EXPECT_EQ(info.has_sse, 0);
  EXPECT_EQ(info.has_sse2, 0);
}

TEST(DescribeProcessor, RefusedSseClearsBothVectorFlags) {
  ProcessorInfo info{};
  describe_processor(sse_refused(cpuid_processor(PROCESSOR_CLASS_586, 6, FPU | MMX | SSE | SSE2)),
                     &info);
  EXPECT_EQ(info.has_mmx, 1);
  EXPECT_EQ(info.has_sse, 0);
  EXPECT_EQ(info.has_sse2, 0);
}

TEST(DescribeProcessor, A386LearnsNothingMore) {
  ProcessorFacts facts = cpuid_processor(PROCESSOR_CLASS_386, 6, FPU | TSC | MSR | MMX | SSE);
  ProcessorInfo info{};
  describe_processor(facts, &info);
  EXPECT_EQ(info.valid, 1);
  EXPECT_EQ(info.family, 3);
  EXPECT_EQ(info.model + info.stepping + info.has_mmx + info.has_msr + info.has_tsc +
                info.family6_or_mmx + info.has_sse + info.has_sse2,
            0);
}

TEST(DescribeProcessor, AnotherProcessorClassHasFamilyZero) {
  ProcessorInfo info{};
  describe_processor(cpuid_processor(8664, 6, FPU | MMX | SSE | SSE2), &info);
  EXPECT_EQ(info.valid, 1);
  EXPECT_EQ(info.family, 0);
  EXPECT_EQ(info.has_mmx, 0);
  EXPECT_EQ(info.has_sse, 0);
}

TEST(DescribeProcessor, WithoutCpuidOrLeafOneTheClassGivesTheFamily) {
  ProcessorInfo info{};
  describe_processor(without_cpuid(PROCESSOR_CLASS_486), &info);
  EXPECT_EQ(info.family, 4);
  EXPECT_EQ(info.model, 0);
  ProcessorFacts leaf0 = cpuid_processor(PROCESSOR_CLASS_586, 6, FPU | MMX);
  leaf0.highest_leaf = 0;
  describe_processor(leaf0, &info);
  EXPECT_EQ(info.family, 5);
  EXPECT_EQ(info.has_mmx, 0);
}

TEST(SelectKernels, NoDetectionKeepsTheDefaults) {
  ProcessorInfo info{};
  info.family = 5;
  info.has_mmx = 1;
  info.has_sse = 1;
  const KernelChoice choice = select_kernels(info);
  EXPECT_EQ(choice.split, &qmf_split_generic);
  EXPECT_EQ(choice.merge, &qmf_merge_generic);
  EXPECT_EQ(choice.magnitude, &max_magnitude);
}

#if QUARTET_X86

// One row per kind of processor the choice tells apart.
struct ChoiceRow {
  const char* name;
  ProcessorFacts facts;
  QmfSplitKernel split;
  QmfMergeKernel merge;
};

class KernelChoiceTable : public testing::TestWithParam<ChoiceRow> {};

TEST_P(KernelChoiceTable, ChoosesTheKernelsOfItsRow) {
  const ChoiceRow& row = GetParam();
  ProcessorInfo info{};
  describe_processor(row.facts, &info);
  const KernelChoice choice = select_kernels(info);
  EXPECT_EQ(choice.split, row.split);
  EXPECT_EQ(choice.merge, row.merge);
  EXPECT_EQ(choice.magnitude, &max_magnitude);
}

const ChoiceRow CHOICE_ROWS[] = {
    {"OtherProcessorClass", cpuid_processor(8664, 6, FPU | MMX | SSE | SSE2), qmf_split_generic,
     qmf_merge_generic},
    {"Class386", without_cpuid(PROCESSOR_CLASS_386), qmf_split_generic, qmf_merge_generic},
    {"Class486WithoutMmx", cpuid_processor(PROCESSOR_CLASS_486, 4, FPU), qmf_split_generic,
     qmf_merge_generic},
    {"Class486WithoutCpuid", without_cpuid(PROCESSOR_CLASS_486), qmf_split_generic,
     qmf_merge_generic},
    {"Family5WithoutMmx", cpuid_processor(PROCESSOR_CLASS_586, 5, FPU | TSC | MSR),
     qmf_split_family5, qmf_merge_family5},
    {"Family5WithMmx", cpuid_processor(PROCESSOR_CLASS_586, 5, FPU | TSC | MSR | MMX),
     qmf_split_family5, qmf_merge_fixed16},
    {"Family5MmxWithoutFloatingPointKey",
     without_floating_point_key(cpuid_processor(PROCESSOR_CLASS_586, 5, MMX)), qmf_split_family5,
     qmf_merge_family5},
    {"Family6WithMmxWithoutSse", cpuid_processor(PROCESSOR_CLASS_586, 6, FPU | MMX),
     qmf_split_generic, qmf_merge_fixed16},
    {"Family6SseRefusedByTheSystem",
     sse_refused(cpuid_processor(PROCESSOR_CLASS_586, 6, FPU | MMX | SSE)), qmf_split_generic,
     qmf_merge_fixed16},
    {"Family6MmxWithoutFloatingPointKey",
     without_floating_point_key(cpuid_processor(PROCESSOR_CLASS_586, 6, MMX | SSE)),
     qmf_split_generic, qmf_merge_generic},
    {"SseUsable", cpuid_processor(PROCESSOR_CLASS_586, 6, FPU | MMX | SSE), qmf_split_sse,
     qmf_merge_fixed16},
    {"SseAndSse2Usable", cpuid_processor(PROCESSOR_CLASS_586, 15, FPU | MMX | SSE | SSE2),
     qmf_split_sse, qmf_merge_fixed16},
};

INSTANTIATE_TEST_SUITE_P(Processors, KernelChoiceTable, testing::ValuesIn(CHOICE_ROWS),
                         [](const testing::TestParamInfo<ChoiceRow>& info) {
                           return std::string(info.param.name);
                         });

#endif  // QUARTET_X86

#if defined(__x86_64__)
// Every x86-64 processor has a floating-point unit, MMX, SSE and SSE2.
TEST(DetectProcessor, ThisMachineGetsTheVectorKernels) {
  ProcessorInfo info{};
  detect_processor(&info);
  EXPECT_EQ(info.valid, 1);
  EXPECT_GE(info.family, 6);
  EXPECT_EQ(info.has_mmx, 1);
  EXPECT_EQ(info.has_sse, 1);
  EXPECT_EQ(info.has_sse2, 1);
  const KernelChoice choice = select_kernels(info);
  EXPECT_EQ(choice.split, &qmf_split_sse);
  EXPECT_EQ(choice.merge, &qmf_merge_fixed16);
}
#elif !QUARTET_X86
TEST(DetectProcessor, OtherArchitecturesKeepTheGenericKernels) {
  ProcessorInfo info{};
  detect_processor(&info);
  EXPECT_EQ(info.family, 0);
  const KernelChoice choice = select_kernels(info);
  EXPECT_EQ(choice.split, &qmf_split_generic);
  EXPECT_EQ(choice.merge, &qmf_merge_generic);
}
#endif

KernelChoice detected_choice() {
  ProcessorInfo info{};
  detect_processor(&info);
  return select_kernels(info);
}

bool slots_hold(const KernelChoice& choice) {
  return qmf_split_kernel == choice.split && qmf_merge_kernel == choice.merge &&
         max_magnitude_kernel == choice.magnitude;
}

TEST(InstallKernels, FillsTheSlotsWithTheDetectedChoice) {
  const int32_t before = kernel_install_count.load();
  install_kernels();
  EXPECT_EQ(kernel_install_count.load(), before + 1);
  EXPECT_TRUE(slots_hold(detected_choice()));
}

// Whatever the slots hold after the first installation, a later call leaves
// it: no second detection, no second writing.
TEST(InstallKernels, ASecondCallChangesNoSlot) {
  install_kernels();
  const KernelChoice installed{qmf_split_kernel, qmf_merge_kernel, max_magnitude_kernel};
  qmf_split_kernel = qmf_split_family5;
  qmf_merge_kernel = qmf_merge_family5;
  max_magnitude_kernel = nullptr;
  const int32_t before = kernel_install_count.load();
  install_kernels();
  const bool unchanged = qmf_split_kernel == &qmf_split_family5 &&
                         qmf_merge_kernel == &qmf_merge_family5 && max_magnitude_kernel == nullptr;
  qmf_split_kernel = installed.split;
  qmf_merge_kernel = installed.merge;
  max_magnitude_kernel = installed.magnitude;
  EXPECT_TRUE(unchanged);
  EXPECT_EQ(kernel_install_count.load(), before + 1);
}

// The first installation of a fresh process, raced by several threads: each
// returns only when the slots hold the choice. Runs in a child process so that
// the installation really is the first.
void race_first_installation() {
  constexpr int32_t kThreads = 8;
  const KernelChoice expected = detected_choice();
  if (kernel_install_count.load() != 0) std::_Exit(2);
  std::latch start(kThreads);
  std::vector<int32_t> saw_choice(kThreads, 0);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      install_kernels();
      saw_choice[t] = slots_hold(expected) ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int32_t saw : saw_choice) {
    if (!saw) std::_Exit(3);
  }
  std::_Exit(kernel_install_count.load() == kThreads ? 0 : 4);
}

TEST(InstallKernels, FirstInstallationRacedByThreadsIsCompleteForEach) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(race_first_installation(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quartet
