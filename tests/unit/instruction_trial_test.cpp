// The trial instruction under its exception guard (Windows): SSE completes,
// a refused instruction is caught, the process goes on, and the host's own
// exception handlers neither see the trial's fault nor lose theirs.
#if defined(_WIN32)

#include "platform/instruction_trial.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quartet {
namespace {

constexpr DWORD HOST_EXCEPTION = 0xE0514154;  // an application's own code

std::atomic<int> host_saw{0};

LONG CALLBACK host_handler(EXCEPTION_POINTERS* exception) {
  ++host_saw;
  return exception->ExceptionRecord->ExceptionCode == HOST_EXCEPTION ? EXCEPTION_CONTINUE_EXECUTION
                                                                     : EXCEPTION_CONTINUE_SEARCH;
}

TEST(InstructionTrial, SseCompletesWhereTheSystemRunsIt) {
  EXPECT_TRUE(instruction_completes(TrialInstruction::packed_or));
}

TEST(InstructionTrial, ARefusedInstructionIsCaughtAndTheProcessGoesOn) {
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(instruction_completes(TrialInstruction::refused));
  EXPECT_TRUE(instruction_completes(TrialInstruction::packed_or));
}

TEST(InstructionTrial, TheHostsHandlersSeeOnlyTheirOwnExceptions) {
  host_saw = 0;
  void* host = AddVectoredExceptionHandler(1, host_handler);
  ASSERT_NE(host, nullptr);
  EXPECT_FALSE(instruction_completes(TrialInstruction::refused));
  const int during_trial = host_saw.load();
  RaiseException(HOST_EXCEPTION, 0, 0, nullptr);  // the guard is gone: the host's again
  const int after_trial = host_saw.load();
  RemoveVectoredExceptionHandler(host);
  EXPECT_EQ(during_trial, 0);
  EXPECT_EQ(after_trial, 1);
}

TEST(InstructionTrial, TrialsOnSeveralThreadsAtOnceEachGetTheirAnswer) {
  constexpr int kThreads = 6;
  std::vector<int> refused(kThreads, 0);
  std::vector<int> completed(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        refused[t] += instruction_completes(TrialInstruction::refused) ? 0 : 1;
        completed[t] += instruction_completes(TrialInstruction::packed_or) ? 1 : 0;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(refused[t], 20);
    EXPECT_EQ(completed[t], 20);
  }
}

}  // namespace
}  // namespace quartet

#endif  // _WIN32
