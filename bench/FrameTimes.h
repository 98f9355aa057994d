// The clocks of the frame benchmarks: each timed frame's wall time, process CPU time (the
// driver's threads included) and main-thread CPU time, kept to report their medians.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

namespace tovaro::bench {

// Nanoseconds of clock.
int64_t Now(clockid_t clock);
double Median(std::vector<double> values);

class TFrameTimes {
public:
    explicit TFrameTimes(int32_t frames);

    // Runs one frame under the three clocks.
    template <class TFrame>
    void Time(TFrame&& frame) {
        const TStamp start = Stamp();
        frame();
        Add(start, Stamp());
    }

    // In milliseconds per frame.
    double WallMedian() const { return Median(mWall); }
    double WallMean() const;
    double CpuMedian() const { return Median(mCpu); }
    double ThreadCpuMedian() const { return Median(mThreadCpu); }

private:
    struct TStamp {
        int64_t wall, cpu, threadCpu;
    };
    static TStamp Stamp();
    void Add(const TStamp& start, const TStamp& end);

    std::vector<double> mWall, mCpu, mThreadCpu;
};

}  // namespace tovaro::bench
