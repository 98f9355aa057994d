// TFrameRateMeter: the frame rate a scene buffer reports, from the high-resolution counter read
// at the end of each frame. A value inside the buffer that owns it.
#pragma once

#include <cstdint>

namespace tovaro {

class TFrameRateMeter {
public:
    // A frame ended when the counter read now, in ticks of frequency per second. The first frame
    // after a reset has no start of its own; it is taken to have lasted as long as the second,
    // so the rate is that of the frames' interval from the second frame on.
    void FrameEnded(std::int64_t now, std::int64_t frequency);
    // Frames, time and rate back to 0.
    void Reset();

    // Frames per second; 0 until two frames were counted.
    float Rate() const { return mRate; }
    std::int32_t FrameCount() const { return mFrameCount; }

private:
    std::int32_t mFrameCount = 0;
    // 64 bits: a nanosecond counter fills 32 bits in 4.3 seconds, after which the rate of a
    // 32-bit sum would be plainly wrong (and a single frame that long would count as a short one).
    std::uint64_t mAccumulatedTicks = 0;
    float mRate = 0;
    std::int64_t mLastTick = 0;
};

}  // namespace tovaro
