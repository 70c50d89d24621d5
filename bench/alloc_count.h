#pragma once

// Counts heap allocations made by the calling thread while counting is on.
// The benchmark binary replaces malloc and its relatives (operator new goes
// through malloc), so every allocation of the process passes through here.
namespace bench {

void startCountingAllocations();
// Stops counting and returns the number of allocations since the start.
long stopCountingAllocations();

}  // namespace bench
