#include "runtime/qt/running_range.h"

#include <cmath>

void RunningRange::clear() {
    low_.clear();
    high_.clear();
}

void RunningRange::append(uint64_t seq, double v) {
    if (std::isnan(v)) return;
    // A point that is not above a newer one can never be the smallest again (and likewise).
    while (!low_.empty() && low_.back().value >= v)
        low_.pop_back();
    low_.push_back({seq, v});
    while (!high_.empty() && high_.back().value <= v)
        high_.pop_back();
    high_.push_back({seq, v});
}

void RunningRange::dropBefore(uint64_t seq) {
    while (!low_.empty() && low_.front().seq < seq)
        low_.pop_front();
    while (!high_.empty() && high_.front().seq < seq)
        high_.pop_front();
}

bool RunningRange::range(double* lowest, double* highest) const {
    if (low_.empty()) return false;
    *lowest = low_.front().value;
    *highest = high_.front().value;
    return true;
}
