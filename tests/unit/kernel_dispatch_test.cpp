// Processor description, kernel choice and the once-per-process installation,
// with synthetic processors and masks for every kind the choice distinguishes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "kernel_table.h"
#include "platform/install_kernels.h"
#include "platform/kernel_choice.h"
#include "platform/kernel_tiers.h"
#include "platform/processor_info.h"
#include "platform/qmf_kernels.h"
#include "platform/target.h"

namespace quartet {
namespace {

// The shift is done on an unsigned one, so position 31 is still well defined; n must stay within 0
// to 31.
constexpr uint32_t bit(int32_t n) { return 1u << n; }

constexpr uint32_t FPU = bit(FEATURE_FPU);
constexpr uint32_t TSC = bit(FEATURE_TSC);
constexpr uint32_t MSR = bit(FEATURE_MSR);
constexpr uint32_t MMX = bit(FEATURE_MMX);
constexpr uint32_t SSE = bit(FEATURE_SSE);
constexpr uint32_t SSE2 = bit(FEATURE_SSE2);

// A processor with CPUID leaf 1 and a floating-point processor.
ProcessorFacts cpuid_processor(int32_t processor_class, uint32_t family, uint32_t features) {
  // Value initialization leaves the ECX word, the leaf 7 word and the YMM fact at zero, so such a
  // processor offers nothing above SSE2 until wide_processor fills them in.
  ProcessorFacts facts{};
  facts.processor_class = processor_class;
  facts.floating_point_processor = true;
  facts.cpuid_present = true;
  facts.highest_leaf = 1;
  // Family 6 gives 0x600 | 0x20 | 0x3 = 0x623. The family must fit in four bits, or it would spill
  // into the bits above the family field.
  facts.signature = (family << 8) | (2u << 4) | 3u;  // model 2, stepping 3
  facts.features = features;
  // Set even when the feature word lacks SSE, so that the feature bits alone decide unless
  // sse_refused turns this off.
  facts.sse_usable = true;
  return facts;
}

// Changes the separate fact and leaves the FPU bit of the feature word alone; callers who want
// both sources to deny the unit also leave FPU out of the features.
ProcessorFacts without_floating_point_key(ProcessorFacts facts) {
  facts.floating_point_processor = false;
  return facts;
}

// Models a processor that reports SSE while the system does not let it run: the feature bits stay
// set and just the usability fact turns false.
ProcessorFacts sse_refused(ProcessorFacts facts) {
  facts.sse_usable = false;
  return facts;
}

// With cpuid_present false and a zero signature, the processor class is the one source left for
// the family.
ProcessorFacts without_cpuid(int32_t processor_class) {
  ProcessorFacts facts{};
  facts.processor_class = processor_class;
  facts.floating_point_processor = true;
  return facts;
}

// The class says 586 but the signature says family 6, so the expected 6 shows that the signature
// wins where CPUID leaf 1 can be read.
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
  // The signature starts as 0xF23 and becomes 0x0FF00F23 below. Adding the extended field, as
  // CPUID decoders often do, would give 15 + 255 = 270 instead of the expected 15.
  ProcessorFacts facts = cpuid_processor(PROCESSOR_CLASS_586, 0xF, FPU);
  facts.signature |= 0x0FF00000u;  // extended family, outside bits 8..11
  ProcessorInfo info{};
  describe_processor(facts, &info);
  EXPECT_EQ(info.family, 15);
  // The MMX bit is not set here, so the flag comes from the family, and a family of 15 is enough
  // for it.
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

// The vector flags form a chain: SSE counts after MMX has been accepted, and here both SSE bits
// are set and usable yet must be reported as absent.
TEST(DescribeProcessor, SseWithoutMmxIsNotExamined) {
  ProcessorInfo info{};
  describe_processor(cpuid_processor(PROCESSOR_CLASS_586, 6, FPU | SSE | SSE2), &info);
  EXPECT_EQ(info.has_mmx, 0);
  EXPECT_EQ(info.has_sse, 0);
  EXPECT_EQ(info.has_sse2, 0);
}

// The refusal cuts the chain above MMX: has_mmx stays 1, while SSE2 falls together with SSE
// although its feature bit is set.
TEST(DescribeProcessor, RefusedSseClearsBothVectorFlags) {
  ProcessorInfo info{};
  describe_processor(sse_refused(cpuid_processor(PROCESSOR_CLASS_586, 6, FPU | MMX | SSE | SSE2)),
                     &info);
  EXPECT_EQ(info.has_mmx, 1);
  EXPECT_EQ(info.has_sse, 0);
  EXPECT_EQ(info.has_sse2, 0);
}

TEST(DescribeProcessor, A386LearnsNothingMore) {
  // The facts deliberately carry a full CPUID answer with family 6, so the expected family 3 shows
  // that it is ignored for this class.
  ProcessorFacts facts = cpuid_processor(PROCESSOR_CLASS_386, 6, FPU | TSC | MSR | MMX | SSE);
  ProcessorInfo info{};
  describe_processor(facts, &info);
  EXPECT_EQ(info.valid, 1);
  EXPECT_EQ(info.family, 3);
  // One sum stands for eight checks: as none of these fields is negative, a zero total means that
  // all of them are zero.
  EXPECT_EQ(info.model + info.stepping + info.has_mmx + info.has_msr + info.has_tsc +
                info.family6_or_mmx + info.has_sse + info.has_sse2,
            0);
}

// An unrecognized class still yields valid = 1, which means that detection ran. The family 6 of
// the signature and the feature bits are not taken over.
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
  // CPUID is present here but stops at leaf 0, so the signature and features of leaf 1 do not
  // count: family 5 comes from the class, not 6 from the signature.
  ProcessorFacts leaf0 = cpuid_processor(PROCESSOR_CLASS_586, 6, FPU | MMX);
  leaf0.highest_leaf = 0;
  // The same info is reused and still holds family 4 from the call above, so the description has
  // to overwrite what an earlier call left.
  describe_processor(leaf0, &info);
  EXPECT_EQ(info.family, 5);
  EXPECT_EQ(info.has_mmx, 0);
}

// No tier and no mask: what the choice of every row falls back to.
constexpr VectorExtensions NO_EXTENSIONS{};

// valid stays 0 while everything else asks for vector kernels: the MMX and SSE flags, both
// extensions and the full mask. The valid flag must therefore be tested before any of them.
TEST(SelectKernels, NoDetectionKeepsTheDefaults) {
  ProcessorInfo info{};
  info.family = 5;
  info.has_mmx = 1;
  info.has_sse = 1;
  info.has_sse2 = 1;
  EXPECT_EQ(select_kernels(info, VectorExtensions{1, 1}, CPU_TIERS_ALL), GENERIC_KERNELS);
}

#if QUARTET_X86

constexpr uint32_t ECX_SSE41 = bit(FEATURE_SSE41);
// OSXSAVE says that the system has enabled XSAVE, and AVX that the processor has the instructions.
// Whether the YMM registers are really saved is a third condition, kept in ymm_state_saved.
constexpr uint32_t ECX_AVX_STATE = bit(FEATURE_OSXSAVE) | bit(FEATURE_AVX);
constexpr uint32_t ECX_FMA = bit(FEATURE_FMA);
constexpr uint32_t VECTOR_EDX = FPU | MMX | SSE | SSE2;

// A processor of today with the given leaf-1 ECX and leaf-7 EBX bits.
ProcessorFacts wide_processor(uint32_t ecx, uint32_t leaf7, bool ymm_saved) {
  ProcessorFacts facts = cpuid_processor(PROCESSOR_CLASS_586, 6, VECTOR_EDX);
  // Raised from the 1 that cpuid_processor sets, because the leaf 7 word has a meaning only on a
  // processor whose highest leaf reaches 7.
  facts.highest_leaf = 7;
  facts.features_ecx = ecx;
  facts.leaf7_features = leaf7;
  facts.ymm_state_saved = ymm_saved;
  return facts;
}

ProcessorFacts without_sse2(ProcessorFacts facts) {
  // Clears the one bit and keeps SSE and the ECX word, which gives a processor that reports SSE4.1
  // with a gap below it.
  facts.features &= ~SSE2;
  return facts;
}

// Must stay above CHOICE_ROWS, which copies it: objects at namespace scope in one source file are
// initialized in the order of their definitions.
const ProcessorFacts FULL_AVX2 =
    wide_processor(ECX_SSE41 | ECX_AVX_STATE | ECX_FMA, bit(FEATURE7_AVX2), true);

// One row per kind of processor and mask the choice tells apart: the QMF
// members of the processor's own flags and the tiers it climbs on top of them.
struct ChoiceRow {
  // Becomes part of the test's name, so it has to be unique among the rows and made of letters and
  // digits.
  const char* name;
  ProcessorFacts facts;
  uint32_t mask;
  QmfSplitKernel split;
  QmfMergeKernel merge;
  // Tier bits that the choice is expected to climb, after gaps in the processor's features and in
  // the mask have been applied.
  uint32_t tiers;
};

TEST(ClimbTier, TakesEverySlotTheTierFillsAndKeepsTheOthers) {
  // A slot that climbing forgets would stay empty here.
  KernelTable empty{};
  // GENERIC_KERNELS serves as a tier that fills the whole table, so a slot added to KernelTable
  // but left out of climb_tier shows up as a difference here.
  climb_tier(empty, GENERIC_KERNELS);
  EXPECT_EQ(empty, GENERIC_KERNELS);
  KernelTable tier{};
  // The lambda captures nothing and so converts to a plain function pointer. It fills a single
  // slot; the null slots around it must not erase the generic kernels.
  tier.max_magnitude_kernel = [](const float*, int32_t) { return 0.0f; };
  KernelTable climbed = GENERIC_KERNELS;
  climb_tier(climbed, tier);
  KernelTable expected = GENERIC_KERNELS;
  expected.max_magnitude_kernel = tier.max_magnitude_kernel;
  EXPECT_EQ(climbed, expected);
}

// The table of a row: each slot from the highest climbed tier that has a
// kernel for it, else the row's QMF members or the generic kernels.
KernelTable expected_table(const ChoiceRow& row) {
  KernelTable table = GENERIC_KERNELS;
  table.qmf_split_kernel = row.split;
  table.qmf_merge_kernel = row.merge;
  // CPU_TIERS and TIER_KERNELS are parallel arrays, lowest tier first, so a later climb replaces
  // the slots of an earlier one. For UP_TO_SSE41 the SSE2 kernels go in, SSE4.1 overrides those it
  // also has, and the AVX2 entry is skipped.
  for (std::size_t t = 0; t < std::size(TIER_KERNELS); ++t) {
    if ((row.tiers & CPU_TIERS[t].bit) == 0) continue;
    climb_tier(table, *TIER_KERNELS[t]);
  }
  return table;
}

class KernelChoiceTable : public testing::TestWithParam<ChoiceRow> {};

TEST_P(KernelChoiceTable, ChoosesTheKernelsOfItsRow) {
  const ChoiceRow& row = GetParam();
  ProcessorInfo info{};
  // The order matters: the extensions are described from the finished info, and the selection
  // needs both.
  describe_processor(row.facts, &info);
  VectorExtensions extensions{};
  describe_vector_extensions(row.facts, info, &extensions);
  const KernelTable table = select_kernels(info, extensions, row.mask);
  EXPECT_EQ(table, expected_table(row));
  // Checks a subset, not equality, because a tier can be available and allowed yet not climbed. In
  // MaskWithoutSse2ClimbsNothing the mask leaves SSE4.1 and AVX2, but the row expects no tier at
  // all.
  EXPECT_EQ(row.tiers & ~(available_tiers(info, extensions) & row.mask), 0u);
}

constexpr uint32_t ALL = CPU_TIERS_ALL;
constexpr uint32_t SSE2_ONLY = CPU_TIER_SSE2;
constexpr uint32_t UP_TO_SSE41 = CPU_TIER_SSE2 | CPU_TIER_SSE41;

// Two rules run through the rows. Tiers are climbed without gaps: on FULL_AVX2 a mask of SSE2 and
// AVX2 stops at SSE2, since SSE4.1 is missing between them. The mask also governs the QMF members:
// a family 5 processor with MMX loses qmf_merge_fixed16 under mask 0, yet keeps the family 5 split
// and merge, which need no vector instructions allowed by the mask.
const ChoiceRow CHOICE_ROWS[] = {
    {"OtherProcessorClass", cpuid_processor(8664, 6, VECTOR_EDX), ALL, qmf_split_generic,
     qmf_merge_generic, 0},
    {"Class386", without_cpuid(PROCESSOR_CLASS_386), ALL, qmf_split_generic, qmf_merge_generic, 0},
    {"Class486WithoutMmx", cpuid_processor(PROCESSOR_CLASS_486, 4, FPU), ALL, qmf_split_generic,
     qmf_merge_generic, 0},
    {"Class486WithoutCpuid", without_cpuid(PROCESSOR_CLASS_486), ALL, qmf_split_generic,
     qmf_merge_generic, 0},
    {"Family5WithoutMmx", cpuid_processor(PROCESSOR_CLASS_586, 5, FPU | TSC | MSR), ALL,
     qmf_split_family5, qmf_merge_family5, 0},
    {"Family5WithMmx", cpuid_processor(PROCESSOR_CLASS_586, 5, FPU | TSC | MSR | MMX), ALL,
     qmf_split_family5, qmf_merge_fixed16, 0},
    {"Family5WithMmxMaskedToGeneric", cpuid_processor(PROCESSOR_CLASS_586, 5, FPU | MMX), 0,
     qmf_split_family5, qmf_merge_family5, 0},
    {"Family5MmxWithoutFloatingPointKey",
     without_floating_point_key(cpuid_processor(PROCESSOR_CLASS_586, 5, MMX)), ALL,
     qmf_split_family5, qmf_merge_family5, 0},
    {"Family6WithMmxWithoutSse", cpuid_processor(PROCESSOR_CLASS_586, 6, FPU | MMX), ALL,
     qmf_split_generic, qmf_merge_fixed16, 0},
    {"Family6SseRefusedByTheSystem",
     sse_refused(cpuid_processor(PROCESSOR_CLASS_586, 6, FPU | MMX | SSE)), ALL, qmf_split_generic,
     qmf_merge_fixed16, 0},
    {"Family6MmxWithoutFloatingPointKey",
     without_floating_point_key(cpuid_processor(PROCESSOR_CLASS_586, 6, MMX | SSE)), ALL,
     qmf_split_generic, qmf_merge_generic, 0},
    {"SseUsable", cpuid_processor(PROCESSOR_CLASS_586, 6, FPU | MMX | SSE), ALL, qmf_split_sse,
     qmf_merge_fixed16, 0},
    {"SseAndSse2Usable", cpuid_processor(PROCESSOR_CLASS_586, 15, VECTOR_EDX), ALL, qmf_split_sse,
     qmf_merge_fixed16, SSE2_ONLY},
    {"Sse41WithoutSse2", without_sse2(wide_processor(ECX_SSE41, 0, false)), ALL, qmf_split_sse,
     qmf_merge_fixed16, 0},
    {"Sse41", wide_processor(ECX_SSE41, 0, false), ALL, qmf_split_sse, qmf_merge_fixed16,
     UP_TO_SSE41},
    {"Avx2AndFma", FULL_AVX2, ALL, qmf_split_sse, qmf_merge_fixed16, ALL},
    {"Avx2RegistersNotSavedByTheSystem",
     wide_processor(ECX_SSE41 | ECX_AVX_STATE | ECX_FMA, bit(FEATURE7_AVX2), false), ALL,
     qmf_split_sse, qmf_merge_fixed16, UP_TO_SSE41},
    {"Avx2WithoutFma", wide_processor(ECX_SSE41 | ECX_AVX_STATE, bit(FEATURE7_AVX2), true), ALL,
     qmf_split_sse, qmf_merge_fixed16, UP_TO_SSE41},
    {"FmaWithoutAvx2", wide_processor(ECX_SSE41 | ECX_AVX_STATE | ECX_FMA, 0, true), ALL,
     qmf_split_sse, qmf_merge_fixed16, UP_TO_SSE41},
    {"Avx2WithoutSse41", wide_processor(ECX_AVX_STATE | ECX_FMA, bit(FEATURE7_AVX2), true), ALL,
     qmf_split_sse, qmf_merge_fixed16, SSE2_ONLY},
    {"MaskedToGeneric", FULL_AVX2, 0, qmf_split_generic, qmf_merge_generic, 0},
    {"MaskedToSse2", FULL_AVX2, SSE2_ONLY, qmf_split_sse, qmf_merge_fixed16, SSE2_ONLY},
    {"MaskedToSse41", FULL_AVX2, UP_TO_SSE41, qmf_split_sse, qmf_merge_fixed16, UP_TO_SSE41},
    {"MaskWithoutSse2ClimbsNothing", FULL_AVX2, CPU_TIER_SSE41 | CPU_TIER_AVX2, qmf_split_generic,
     qmf_merge_generic, 0},
    {"MaskWithoutSse41StopsBelowIt", FULL_AVX2, CPU_TIER_SSE2 | CPU_TIER_AVX2, qmf_split_sse,
     qmf_merge_fixed16, SSE2_ONLY},
};

// ValuesIn copies the rows, and the lambda names each test after its row instead of its index, so
// a failure points at the processor concerned.
INSTANTIATE_TEST_SUITE_P(Processors, KernelChoiceTable, testing::ValuesIn(CHOICE_ROWS),
                         [](const testing::TestParamInfo<ChoiceRow>& info) {
                           return std::string(info.param.name);
                         });

#endif  // QUARTET_X86

// A null text stands for an unset variable, as std::getenv reports it.
struct MaskCase {
  const char* text;
  uint32_t mask;
};

#if QUARTET_ARM64
// The other system's tier names mean nothing here: every tier.
constexpr MaskCase MASK_CASES[] = {{nullptr, CPU_TIERS_ALL},
                                   {"", CPU_TIERS_ALL},
                                   {"generic", 0},
                                   {"neon", CPU_TIER_NEON},
                                   {"0", 0},
                                   {"1", 1},
                                   {"0x3", 1},
                                   {"sse2", CPU_TIERS_ALL},
                                   {"NEON", CPU_TIERS_ALL},
                                   {"-1", CPU_TIERS_ALL},
                                   {"1x", CPU_TIERS_ALL}};
#else
// A tier name includes the tiers below it, while a number is taken bit by bit: 0x5 stays 5
// although it leaves out the bit between. Bits beyond the known tiers are dropped, so 255 becomes
// CPU_TIERS_ALL. Names are case sensitive, and text that is neither a known name nor a whole
// unsigned number falls back to all tiers rather than none.
constexpr MaskCase MASK_CASES[] = {{nullptr, CPU_TIERS_ALL},
                                   {"", CPU_TIERS_ALL},
                                   {"generic", 0},
                                   {"sse2", CPU_TIER_SSE2},
                                   {"sse4.1", CPU_TIER_SSE2 | CPU_TIER_SSE41},
                                   {"avx2", CPU_TIERS_ALL},
                                   {"0", 0},
                                   {"3", 3},
                                   {"0x5", 5},
                                   {"255", CPU_TIERS_ALL},
                                   {"AVX2", CPU_TIERS_ALL},
                                   {"fast", CPU_TIERS_ALL},
                                   {"-1", CPU_TIERS_ALL},
                                   {"3x", CPU_TIERS_ALL}};
#endif

TEST(ParseCpuMask, NamesNumbersAndEverythingElse) {
  for (const MaskCase& c : MASK_CASES) {
    EXPECT_EQ(parse_cpu_mask(c.text), c.mask) << (c.text == nullptr ? "null" : c.text);
  }
}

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
  EXPECT_NE(detected_tiers() & CPU_TIER_SSE2, 0u);
  // Limiting the mask to SSE2 makes the two expected kernels independent of the higher tiers this
  // machine may have.
  const KernelTable table = detected_kernels(CPU_TIER_SSE2);
  EXPECT_EQ(table.qmf_split_kernel, &qmf_split_sse);
  EXPECT_EQ(table.qmf_merge_kernel, &qmf_merge_fixed16);
  EXPECT_EQ(detected_kernels(0), GENERIC_KERNELS);
}
#elif QUARTET_ARM64
// Every 64-bit ARM processor has Advanced SIMD: the NEON tier, unless masked.
TEST(DetectProcessor, ThisMachineGetsTheNeonKernels) {
  EXPECT_EQ(detected_tiers(), CPU_TIER_NEON);
  KernelTable expected = GENERIC_KERNELS;
  // Builds the expectation through climb_tier, so slots for which the NEON tier has no kernel are
  // expected to stay generic.
  climb_tier(expected, NEON_KERNELS);
  const KernelTable table = detected_kernels(CPU_TIERS_ALL);
  EXPECT_EQ(table, expected);
  EXPECT_EQ(table.qmf_merge_kernel, &qmf_merge_fixed16_neon);
  EXPECT_NE(table.qmf_split_kernel, &qmf_split_generic);
  EXPECT_EQ(detected_kernels(0), GENERIC_KERNELS);
}
#elif !QUARTET_X86
// Without a tier, even the full mask has nothing to allow, and detection leaves the family at 0.
TEST(DetectProcessor, OtherArchitecturesKeepTheGenericKernels) {
  ProcessorInfo info{};
  detect_processor(&info);
  EXPECT_EQ(info.family, 0);
  EXPECT_EQ(detected_tiers(), 0u);
  EXPECT_EQ(detected_kernels(CPU_TIERS_ALL), GENERIC_KERNELS);
}
#endif

// Sets the mask variable for this process; null removes it.
void set_mask_variable(const char* value) {
#if defined(_WIN32)
  _putenv_s(CPU_MASK_VARIABLE, value == nullptr ? "" : value);  // empty removes it there
#else
  if (value == nullptr) {
    unsetenv(CPU_MASK_VARIABLE);
  } else {
    // The last argument asks for overwriting; with 0 a mask already present in the environment
    // would stay in force.
    setenv(CPU_MASK_VARIABLE, value, 1);
  }
#endif
}

// Reads the same variable as the installation, so the tests hold under whatever mask the test run
// was started with. It reflects the environment at the moment of the call.
KernelTable detected_choice() {
  return detected_kernels(parse_cpu_mask(std::getenv(CPU_MASK_VARIABLE)));
}

TEST(InstallKernels, FillsTheTableWithTheDetectedChoice) {
  // The counter counts calls, not fillings of the table, so the difference is 1 whether or not an
  // earlier test already installed the kernels.
  const int32_t before = kernel_install_count.load();
  install_kernels();
  EXPECT_EQ(kernel_install_count.load(), before + 1);
  EXPECT_EQ(kernels(), detected_choice());
}

// Once filled, the table stays: a later call neither detects again nor reads
// the mask again, also when the mask now asks for other kernels.
TEST(InstallKernels, ASecondCallChangesNothing) {
  // Makes sure that the table is filled under the original mask before the variable is changed,
  // also when this test runs alone.
  install_kernels();
  const KernelTable* table = &kernels();
  // A copy next to the pointer above: the pointer shows that the table stays in place, the copy
  // that its contents stay the same.
  const KernelTable installed = kernels();
  const char* mask = std::getenv(CPU_MASK_VARIABLE);
  // The text must be copied now, because changing the variable may invalidate the pointer that
  // getenv returned.
  const std::string saved = mask == nullptr ? "" : mask;
  // Asks for something other than what is installed; repeating the current choice would hide a
  // second detection.
  set_mask_variable(installed == GENERIC_KERNELS ? "avx2" : "generic");
  const int32_t before = kernel_install_count.load();
  install_kernels();
  // Evaluated while the changed mask is still in force and stored, so that the variable is
  // restored before the result is reported.
  const bool unchanged = &kernels() == table && kernels() == installed;
  // The old pointer is compared with null but not read; it just tells an unset variable from one
  // with text. Later tests compare the table with detected_choice and depend on this restoration.
  set_mask_variable(mask == nullptr ? nullptr : saved.c_str());
  EXPECT_TRUE(unchanged);
  EXPECT_EQ(kernel_install_count.load(), before + 1);
}

// The first installation of a fresh process, raced by several threads: each
// returns only when the table holds the choice. Runs in a child process so that
// the installation really is the first.
void race_first_installation() {
  constexpr int32_t kThreads = 8;
  // Worked out before the threads start and without installing anything, as the check on the next
  // line confirms: a count other than 0 ends the child with code 2.
  const KernelTable expected = detected_choice();
  if (kernel_install_count.load() != 0) std::_Exit(2);
  // Holds the threads until all eight have arrived, so that their calls overlap as closely as
  // possible instead of running one after another.
  std::latch start(kThreads);
  // Integers rather than bool, since std::vector<bool> packs its elements and writes from
  // different threads to neighbouring ones would be a data race.
  std::vector<int32_t> saw_choice(kThreads, 0);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      install_kernels();
      // Compared right after this thread's own call returns. A call that came back while another
      // thread was still filling the table would leave a 0 here.
      saw_choice[t] = kernels() == expected ? 1 : 0;
    });
  }
  // Joining first makes the threads' results visible and the count final before either is read.
  for (std::thread& thread : threads) thread.join();
  for (int32_t saw : saw_choice) {
    if (!saw) std::_Exit(3);
  }
  // The exit code names the failure: 2 for an earlier installation, 3 for a thread that saw
  // another table, 4 for a count other than eight. _Exit ends the child without running static
  // destructors or exit handlers.
  std::_Exit(kernel_install_count.load() == kThreads ? 0 : 4);
}

TEST(InstallKernels, FirstInstallationRacedByThreadsIsCompleteForEach) {
  // In this style the child starts the test program afresh and runs this test alone. A plain fork
  // would inherit a table that earlier tests had filled, and the race would end with code 2.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(race_first_installation(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quartet
