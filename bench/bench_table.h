#pragma once

#include <string>

// The summary printed after the benchmarks: each target as a ratio of two
// figures from the same run, or an allocation count, with whether it is met.
namespace bench {

// A figure of one benchmark: its time per iteration in ns when `counter` is
// empty, else the value of that counter. The median over repetitions.
struct Figure {
    std::string benchmark;
    std::string counter;
};

struct Ratio {
    std::string id;    // the target's number
    std::string what;  // one line of description
    Figure measured;
    Figure reference;
    double target;  // met when measured / reference <= target
};

// A ratio whose target comes from a third figure of the same run: met when
// measured <= reference + factor x allowance, shown as measured / reference
// against (reference + factor x allowance) / reference.
struct Budget {
    std::string id;
    std::string what;
    Figure measured;
    Figure reference;
    Figure allowance;
    double factor;
};

struct Allocations {
    std::string id;
    std::string what;
    std::string benchmark;  // reads its allocs_per_frame counter, the largest over repetitions
    double target;          // met when no more than this
};

void addRatio(Ratio r);
void addBudget(Budget b);
void addAllocations(Allocations a);

}  // namespace bench
