// The frame-rate arithmetic on counter readings chosen by hand.
#include <tovaro/scene/FrameRateMeter.h>

#include <gtest/gtest.h>

#include <vector>

namespace tovaro {
namespace {

constexpr std::int64_t kMHz = 1000000;
constexpr std::int64_t kGHz = 1000000000;

TEST(FrameRateMeter, TheRateIsThatOfTheIntervalsFromTheSecondFrameOn) {
    struct Case {
        const char* name;
        std::int64_t frequency;
        std::vector<std::int64_t> ends;  // counter readings at the end of each frame
        float rate;
    };
    const Case cases[] = {
        {"one frame has no interval yet", kMHz, {5000}, 0},
        // The first frame is taken to last as long as the second: 2 frames in 20 ms.
        {"two frames 10 ms apart", kMHz, {5000, 15000}, 100},
        {"then one 20 ms later", kMHz, {5000, 15000, 35000}, 75},
        // Where the counter starts does not matter, only the intervals.
        {"a counter far from zero", kGHz, {int64_t(1) << 62, (int64_t(1) << 62) + 4 * kMHz}, 250},
        // Intervals and sums past 2^32 ticks, 4.3 seconds of a nanosecond counter.
        {"one frame of 5 seconds", kGHz, {0, 5 * kGHz}, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFrameRateMeter meter;
        for (std::int64_t end : c.ends) meter.FrameEnded(end, c.frequency);
        EXPECT_EQ(meter.FrameCount(), static_cast<std::int32_t>(c.ends.size()));
        EXPECT_FLOAT_EQ(meter.Rate(), c.rate);
    }
}

TEST(FrameRateMeter, SixtyFramesASecondStaySoPastTheFirstSeconds) {
    // 601 frames 1/60 s apart on a nanosecond counter: 10 seconds, well past 2^32 ticks.
    TFrameRateMeter meter;
    for (int i = 0; i <= 600; ++i) meter.FrameEnded(std::int64_t(i) * kGHz / 60, kGHz);
    EXPECT_NEAR(meter.Rate(), 60, 0.01);
}

TEST(FrameRateMeter, AfterAResetTheFirstIntervalCountsAsTwoFrames) {
    TFrameRateMeter meter;
    for (std::int64_t end : {0, 1000, 2000, 3000}) meter.FrameEnded(end, kMHz);  // 1000 frames/s
    meter.Reset();
    EXPECT_EQ(meter.Rate(), 0);
    EXPECT_EQ(meter.FrameCount(), 0);
    // The first frame after the reset ends long after the last one before it: that gap is no
    // frame's duration.
    meter.FrameEnded(1000000, kMHz);
    EXPECT_EQ(meter.Rate(), 0);
    meter.FrameEnded(1000000 + 4000, kMHz);
    EXPECT_FLOAT_EQ(meter.Rate(), 250);
    meter.FrameEnded(1000000 + 4000 + 2000, kMHz);
    EXPECT_FLOAT_EQ(meter.Rate(), 3.0f * kMHz / 10000);
}

}  // namespace
}  // namespace tovaro
