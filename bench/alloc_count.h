#pragma once

// Counts heap allocations made by the calling thread while counting is on.
// The benchmark binary replaces malloc and its relatives (operator new goes
// through malloc), so every allocation of the process passes through here.
namespace bench {

void startCountingAllocations();
// Stops counting and returns the number of allocations since the start.
long stopCountingAllocations();

// The code addresses that called the allocator during the last counting, the
// first `max` of them, in order; returns how many it wrote. Lets a benchmark
// tell its own code's allocations from a driver's, after the timing.
int countedCallers(const void** out, int max);

}  // namespace bench
