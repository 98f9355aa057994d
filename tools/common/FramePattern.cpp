/*
 * Splits a pattern once into the literal text around its frame number, so that Name only has to
 * pad the number and join the three parts.
 */
#include "common/FramePattern.h"

namespace tovaro {

bool TFramePattern::Parse(std::string_view text, TFramePattern& pattern, std::string& error) {
    TFramePattern result;
    bool found = false;
    // Literal text goes here until the number is met, then to the suffix: "a%03db" gives "a",
    // width 3 and "b".
    std::string* out = &result.mPrefix;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            *out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool zeros = false;
        if (j < text.size() && text[j] == '0') {
            zeros = true;
            ++j;
        }
        int width = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            width = width * 10 + (text[j] - '0');
            // Tested after each digit, so width never passes 329 and a long run of digits cannot
            // overflow it.
            if (width > 32) {
                error = "the frame number's width is above 32";
                return false;
            }
            ++j;
        }
        if (j >= text.size() || text[j] != 'd') {
            error = "only %d, %Nd or %0Nd may stand for the frame number (%% for a percent sign)";
            return false;
        }
        if (found) {
            error = "more than one frame number";
            return false;
        }
        found = true;
        result.mZeros = zeros;
        result.mWidth = width;
        out = &result.mSuffix;
        i = j;
    }
    if (!found) {
        error = "no frame number: put %d or %04d where it goes";
        return false;
    }
    // Assigned only on success: a refused text leaves the caller's pattern as it was.
    pattern = std::move(result);
    return true;
}

std::string TFramePattern::Name(std::int64_t frame) const {
    std::string number = std::to_string(frame);
    // The width is a minimum: with %04d, 7 gives 0007 and 12345 stays whole. The test also keeps
    // the unsigned subtraction from wrapping.
    if (number.size() < static_cast<std::size_t>(mWidth))
        number.insert(0, static_cast<std::size_t>(mWidth) - number.size(), mZeros ? '0' : ' ');
    return mPrefix + number + mSuffix;
}

}  // namespace tovaro
