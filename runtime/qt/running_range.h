// The smallest and largest value of a window of points that grows at its end and shrinks at its
// front, as a streamed plot does. Each point costs amortised constant time (two monotonic
// queues), so a plot of any length is autoscaled without reading its points again.
#pragma once

#include <cstdint>
#include <deque>

class RunningRange {
  public:
    // Forgets every point.
    void clear();
    // The point with sequence number `seq` (greater than any before) and value `v`; NaN (a gap)
    // takes no part in the range.
    void append(uint64_t seq, double v);
    // Drops the points before sequence number `seq`.
    void dropBefore(uint64_t seq);
    // The range of the points held; false when none has a value.
    bool range(double* lowest, double* highest) const;

  private:
    struct Entry {
        uint64_t seq;
        double value;
    };
    std::deque<Entry> low_;  // rising values: the front is the smallest
    std::deque<Entry> high_; // falling values: the front is the largest
};
