/*
 * Keeps a plot's x and y values in two parallel deques behind one mutex, which every method holds
 * for its whole body; the constructor goes through append and so takes it too. first_ counts the
 * points dropped so far, which gives each held point a lasting sequence number. since turns a
 * number a reader remembers into a copy of only the newer points. ascending_ only ever goes from
 * true to false.
 */
#include "runtime/plot_points.h"

#include <algorithm>
#include <cmath>
#include <limits>

PlotPoints::PlotPoints(const double* x, const double* y, int n) {
    append(x, y, n);
}

void PlotPoints::append(const double* x, const double* y, int n) {
    std::lock_guard<std::mutex> guard(lock_);
    for (int i = 0; i < n; ++i) {
        // The comparison is with the last stored x, across calls too: appending 3 after 5 clears
        // the flag, and dropping points never sets it again.
        if (!x_.empty() && x[i] < x_.back()) ascending_ = false;
        x_.push_back(x[i]);
        y_.push_back(y[i]);
    }
}

void PlotPoints::dropFront(int n) {
    std::lock_guard<std::mutex> guard(lock_);
    const size_t k = std::min(x_.size(), static_cast<size_t>(std::max(0, n)));
    x_.erase(x_.begin(), x_.begin() + static_cast<std::ptrdiff_t>(k));
    y_.erase(y_.begin(), y_.begin() + static_cast<std::ptrdiff_t>(k));
    first_ += k;
}

PlotPoints::Delta PlotPoints::since(uint64_t from) const {
    std::lock_guard<std::mutex> guard(lock_);
    Delta d;
    d.first = first_;
    d.end = first_ + x_.size();
    // With first 100 and 50 points held, from 90 copies all 50 points and from 160 copies none.
    d.copiedFrom = std::clamp(from, d.first, d.end);
    const auto at = static_cast<std::ptrdiff_t>(d.copiedFrom - first_);
    d.x.assign(x_.begin() + at, x_.end());
    d.y.assign(y_.begin() + at, y_.end());
    return d;
}

std::vector<double> PlotPoints::xs() const {
    std::lock_guard<std::mutex> guard(lock_);
    return {x_.begin(), x_.end()};
}

std::vector<double> PlotPoints::ys() const {
    std::lock_guard<std::mutex> guard(lock_);
    return {y_.begin(), y_.end()};
}

size_t PlotPoints::size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return x_.size();
}

bool PlotPoints::ascending() const {
    std::lock_guard<std::mutex> guard(lock_);
    return ascending_;
}

bool PlotPoints::range(bool alongX, double* min, double* max) const {
    std::lock_guard<std::mutex> guard(lock_);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (double v : alongX ? x_ : y_) {
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (lo > hi) return false;
    *min = lo;
    *max = hi;
    return true;
}
