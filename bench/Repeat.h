#pragma once
// The times of a benchmark's repetitions: the best and the median.

#include <algorithm>
#include <vector>

namespace benchsetup {

struct Figures {
    std::vector<double> v;
    double Best() const { return *std::min_element(v.begin(), v.end()); }
    double Median() const {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

} // namespace benchsetup
