// Every allocation of the codec core goes through here, so that tests can
// count allocations and make any one of them fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quartet {

// Zero-filled memory, or null. Thread-safe.
void* mem_alloc(std::size_t bytes);
void mem_free(void* p);

// Allocations that failed on the calling thread so far. The constructions
// answer RC_FAIL for any cause; comparing this before and after tells a
// caller that memory ran out.
uint64_t mem_failures_on_this_thread();

template <typename T>
T* mem_new_zeroed(std::size_t count = 1) {
  return static_cast<T*>(mem_alloc(sizeof(T) * count));
}

// Test hooks: allocations made so far in the process, and a countdown after
// which the next allocation fails (0 disables).
uint64_t mem_allocation_count();
// Bytes requested by all allocations so far in the process (freed ones included).
uint64_t mem_allocated_bytes();
void mem_fail_after(uint64_t allocations);

}  // namespace quartet
