#pragma once

// A regular expression for what AddressSanitizer writes on standard error
// when it refuses an allocation and lets it return null (tests built with
// FAILING_ALLOCATIONS in the sanitized tree): put it in front of the
// program's own expected output. Matches nothing else, and in the plain
// build it is empty.
#if defined(PRELUNE_SANITIZED)
constexpr const char* kRefusedAllocationNote =
    "(==[0-9]+==WARNING: AddressSanitizer failed to allocate 0x[0-9a-f]+ bytes\n)?";
#else
constexpr const char* kRefusedAllocationNote = "";
#endif
