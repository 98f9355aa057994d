// The output name of an animation's frames: a printf-style pattern with one frame number in it
// ("out-%04d.png"). The pattern is outside input, so it is never handed to printf: it is parsed
// here, and only the forms %d, %Nd and %0Nd (width up to 32) and the escape %% are accepted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tovaro {

class TFramePattern {
public:
    // False, with the reason in error, unless text holds exactly one integer conversion and no
    // other conversion.
    static bool Parse(std::string_view text, TFramePattern& pattern, std::string& error);

    // The name of frame (not negative): the number padded to the width, with zeros or blanks.
    std::string Name(std::int64_t frame) const;

private:
    std::string mPrefix;
    std::string mSuffix;
    int mWidth = 0;
    bool mZeros = false;
};

}  // namespace tovaro
