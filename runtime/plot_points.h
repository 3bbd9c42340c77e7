// The points of one graph plot. PlotXY fills them whole; AddPlotPoints appends at the end and
// DropPlotPoints removes from the front, each in time independent of the number of points. Every
// point keeps its sequence number (its index counted from the plot's first point ever), so a
// reader that remembers how far it has read copies only what is new. Any thread may read.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class PlotPoints {
  public:
    PlotPoints() = default;
    PlotPoints(const double* x, const double* y, int n);
    PlotPoints(const PlotPoints&) = delete;
    PlotPoints& operator=(const PlotPoints&) = delete;

    void append(const double* x, const double* y, int n);
    // Removes up to n points from the front.
    void dropFront(int n);

    // What a reader needs to catch up: the sequence numbers of the first point held and of the
    // point after the last, and the points from `from` (or from the first held, when `from` was
    // dropped meanwhile) to the end.
    struct Delta {
        uint64_t first = 0, end = 0;
        uint64_t copiedFrom = 0;
        std::vector<double> x, y;
    };
    Delta since(uint64_t from) const;

    // Whole copies (for tests and data ranges).
    std::vector<double> xs() const;
    std::vector<double> ys() const;
    size_t size() const;
    // True while no x is smaller than the x before it (a reader may then keep the points sorted).
    bool ascending() const;
    // The smallest and largest finite value along x (alongX) or y; false when there is none.
    bool range(bool alongX, double* min, double* max) const;

  private:
    mutable std::mutex lock_;
    std::deque<double> x_, y_;
    uint64_t first_ = 0; // sequence number of x_[0]
    bool ascending_ = true;
};
