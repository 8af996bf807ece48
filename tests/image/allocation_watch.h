#pragma once

#include <cstddef>

// Allocation watch for the reader's tests: the test binary replaces the
// global operator new so that a test can see the largest single request
// and make requests above a limit fail with std::bad_alloc.
struct AllocationWatch {
  std::size_t largestRequest = 0; // bytes of the largest request seen
  std::size_t refuseAbove = 0;    // 0: refuse nothing
};

extern AllocationWatch allocationWatch;
