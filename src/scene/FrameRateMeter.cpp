/*
 * Averages the frame rate over the frames since the last reset.
 */
#include <tovaro/scene/FrameRateMeter.h>

namespace tovaro {

void TFrameRateMeter::FrameEnded(std::int64_t now, std::int64_t frequency) {
    ++mFrameCount;
    const std::int64_t previous = mLastTick;
    mLastTick = now;
    if (mFrameCount > 1) {
        const std::uint64_t delta = static_cast<std::uint64_t>(now - previous);
        // Frames ending at 100 and 110 with frequency 1000 add 20 ticks for 2 frames, a rate of
        // 100.
        mAccumulatedTicks += mFrameCount == 2 ? 2 * delta : delta;
    }
    if (mAccumulatedTicks != 0)
        mRate = static_cast<float>(static_cast<double>(mFrameCount) * static_cast<double>(frequency) /
                                   static_cast<double>(mAccumulatedTicks));
}

void TFrameRateMeter::Reset() {
    mRate = 0;
    mFrameCount = 0;
    // mLastTick can stay: the next frame counts as the first and ignores it.
    mAccumulatedTicks = 0;
}

}  // namespace tovaro
