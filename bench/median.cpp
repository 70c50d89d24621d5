/*
 * Finds the median by sorting the by-value parameter, leaving the caller's vector in order.
 */
#include "median.h"

#include <algorithm>

namespace bench {

double median(std::vector<double> v) {
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // Sorted 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace bench
