/*
 * Routes the global new and delete through malloc and free, noting the largest request before the
 * limit can refuse it.
 */
#include "tests/image/allocation_watch.h"

#include <cstdlib>
#include <new>

AllocationWatch allocationWatch;

void* operator new(std::size_t size) {
  if (size > allocationWatch.largestRequest) allocationWatch.largestRequest = size;
  if (allocationWatch.refuseAbove != 0 && size > allocationWatch.refuseAbove) throw std::bad_alloc();
  // malloc(0) may return null, which would look like exhausted memory.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }

void operator delete(void* block, std::size_t) noexcept { std::free(block); }
