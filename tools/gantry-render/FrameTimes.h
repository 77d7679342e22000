// Wall-clock times of the frames of a run: the first frame pays for creating every GL
// object and compiling every program; the later ones find them in the manager's pools.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class FrameTimes {
public:
    void Add(double milliseconds) { vTimes.push_back(milliseconds); }
    size_t Count() const { return vTimes.size(); }
    double First() const { return vTimes.empty() ? 0.0 : vTimes.front(); }
    // The median of every frame after the first; 0 when there is none.
    double MedianOfLater() const;

private:
    std::vector<double> vTimes;
};

// How the pooled frames compare with the cold one, for the summary line: ", 7.3x faster
// than the first", ", 1.4x slower than the first" or ", about as fast as the first"
// (within 5 %); empty when either time is not positive.
std::string SpeedComparison(double first, double median);
