/*
 * Summarises recorded frame times as a median and words its ratio to the first frame.
 */
#include "FrameTimes.h"

#include <algorithm>
#include <cstdio>

double FrameTimes::MedianOfLater() const {
    if (vTimes.size() < 2) return 0.0;
    // Sorting a copy keeps vTimes in frame order, which First() relies on.
    std::vector<double> later(vTimes.begin() + 1, vTimes.end());
    std::sort(later.begin(), later.end());
    const size_t n = later.size();
    // Later times 10, 12, 20, 30 give (12 + 20) / 2 = 16.
    return n % 2 ? later[n / 2] : (later[n / 2 - 1] + later[n / 2]) / 2.0;
}

std::string SpeedComparison(double first, double median) {
    if (median <= 0 || first <= 0) return std::string();
    char text[64];
    if (median < first * 0.95)
        std::snprintf(text, sizeof text, ", %.1fx faster than the first", first / median);
    else if (median > first * 1.05)
        std::snprintf(text, sizeof text, ", %.1fx slower than the first", median / first);
    else
        std::snprintf(text, sizeof text, ", about as fast as the first");
    return text;
}
