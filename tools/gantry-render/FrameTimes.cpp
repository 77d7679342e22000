#include "FrameTimes.h"

#include <algorithm>

double FrameTimes::MedianOfLater() const {
    if (vTimes.size() < 2) return 0.0;
    std::vector<double> later(vTimes.begin() + 1, vTimes.end());
    std::sort(later.begin(), later.end());
    const size_t n = later.size();
    return n % 2 ? later[n / 2] : (later[n / 2 - 1] + later[n / 2]) / 2.0;
}
