// The frame-name patterns of tovaro-render's animations: what is accepted and the names made.
#include <gtest/gtest.h>

#include "common/FramePattern.h"

namespace tovaro {
namespace {

TEST(FramePattern, NamesFramesAsPrintfWould) {
    struct TCase {
        const char* pattern;
        std::int64_t frame;
        const char* name;
    };
    const TCase cases[] = {
        {"out-%04d.png", 7, "out-0007.png"},
        {"out-%04d.png", 12345, "out-12345.png"},
        {"%d.png", 0, "0.png"},
        {"f%3d", 5, "f  5"},
        {"100%%-%02d%%.png", 3, "100%-03%.png"},
        {"dir/%d/frame", 42, "dir/42/frame"},
    };
    for (const TCase& c : cases) {
        TFramePattern pattern;
        std::string error;
        ASSERT_TRUE(TFramePattern::Parse(c.pattern, pattern, error)) << c.pattern << ": " << error;
        EXPECT_EQ(pattern.Name(c.frame), c.name) << c.pattern;
    }
}

// A pattern is outside input: anything printf would read as another argument, or that has no
// place for the number, is refused.
TEST(FramePattern, RefusesAllButOneIntegerConversion) {
    for (const char* bad : {"out.png", "%d-%d.png", "%s.png", "%n", "%x.png", "%-4d.png", "%.3d", "%ld.png",
                            "%*d.png", "%1$d.png", "trailing%", "%04", "%99d.png", "%%d.png"}) {
        TFramePattern pattern;
        std::string error;
        EXPECT_FALSE(TFramePattern::Parse(bad, pattern, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

}  // namespace
}  // namespace tovaro
