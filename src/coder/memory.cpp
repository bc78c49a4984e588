/*
 * Counts every request in process-wide relaxed atomics, then fails it if the countdown runs out or
 * passes it to calloc. Null results are tallied per thread.
 */
#include "memory.h"

#include <atomic>
#include <cstdlib>

namespace quartet {

namespace {
std::atomic<uint64_t> g_allocations{0};
std::atomic<uint64_t> g_fail_countdown{0};
std::atomic<uint64_t> g_allocated_bytes{0};
thread_local uint64_t t_failures = 0;

void* counted(void* p) {
  if (p == nullptr) ++t_failures;
  return p;
}
}  // namespace

void* mem_alloc(std::size_t bytes) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  g_allocated_bytes.fetch_add(bytes, std::memory_order_relaxed);
  uint64_t left = g_fail_countdown.load(std::memory_order_relaxed);
  // A failed exchange reloads left, so concurrent callers each take their own count. After
  // mem_fail_after(3) the third request gets null and the countdown rests at 0.
  while (left != 0) {
    if (g_fail_countdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      if (left == 1) return counted(nullptr);
      break;
    }
  }
  // calloc may answer null for zero bytes, which would count as a failure.
  return counted(std::calloc(1, bytes == 0 ? 1 : bytes));
}

void mem_free(void* p) { std::free(p); }

uint64_t mem_failures_on_this_thread() { return t_failures; }

uint64_t mem_allocation_count() { return g_allocations.load(std::memory_order_relaxed); }

uint64_t mem_allocated_bytes() { return g_allocated_bytes.load(std::memory_order_relaxed); }

void mem_fail_after(uint64_t allocations) {
  g_fail_countdown.store(allocations, std::memory_order_relaxed);
}

}  // namespace quartet
