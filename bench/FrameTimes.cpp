/*
 * Reads three clocks around each frame and stores the differences in milliseconds, from which the
 * median and mean are taken.
 */
#include "FrameTimes.h"

#include <algorithm>
#include <numeric>

namespace tovaro::bench {

int64_t Now(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Takes a copy because sorting reorders it; {4, 1, 3, 2} gives 2.5, and no values give 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

TFrameTimes::TFrameTimes(int32_t frames) {
    for (auto* v : {&mWall, &mCpu, &mThreadCpu}) v->reserve(size_t(std::max(frames, 0)));
}

double TFrameTimes::WallMean() const {
    return mWall.empty() ? 0 : std::accumulate(mWall.begin(), mWall.end(), 0.0) / double(mWall.size());
}

TFrameTimes::TStamp TFrameTimes::Stamp() {
    return {Now(CLOCK_MONOTONIC), Now(CLOCK_PROCESS_CPUTIME_ID), Now(CLOCK_THREAD_CPUTIME_ID)};
}

void TFrameTimes::Add(const TStamp& start, const TStamp& end) {
    // Subtracting as integers first keeps full precision: 16700000 ns become 16.7 ms.
    mWall.push_back(double(end.wall - start.wall) / 1e6);
    mCpu.push_back(double(end.cpu - start.cpu) / 1e6);
    mThreadCpu.push_back(double(end.threadCpu - start.threadCpu) / 1e6);
}

}  // namespace tovaro::bench
