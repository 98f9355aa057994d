/*
 * Guards property values before they are stored. The Check functions compare a value with its
 * limits and return silently when it fits; otherwise they build the expected text and hand over to
 * RaiseRangeError, which throws ERangeError. A setter must therefore call them ahead of its
 * assignment. CurveDivision is the exception: it lowers a count to fit and raises nothing.
 */
#include <tovaro/core/GLLimits.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tovaro {

namespace {

// The shortest text that reads back as the value ("-1", "179.5", "1e-30"), and the words a
// description uses for the values that are no numbers.
std::string FormatSingle(float value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminating zero, so the end comes from result.ptr.
    return std::string(text, result.ptr);
}

}  // namespace

std::int32_t CurveDivision(std::int64_t nodeCount, std::int32_t division) {
    // Also keeps the clamp below valid, since its upper bound must not be less than 1.
    if (division < 1) return 1;
    // At least one span, so zero or one node cannot cause a division by zero.
    const std::int64_t spans = std::max<std::int64_t>(nodeCount - 1, 1);
    // With 2049 nodes and division 1024, 2^20 / 2048 gives 512. Beyond 2^20 spans the quotient is
    // 0 and the clamp lifts it to 1.
    return std::int32_t(std::clamp<std::int64_t>(kMaxCurveVertices / spans, 1, division));
}

void RaiseRangeError(const TObject& object, const char* property, const std::string& expected,
                     const std::string& value) {
    throw ERangeError(object.ClassName() + "." + property + " must be " + expected + ", not " + value);
}

void CheckRange(const TObject& object, const char* property, std::int64_t value, std::int64_t min,
                std::int64_t max) {
    if (value < min || value > max)
        RaiseRangeError(object, property, "in " + std::to_string(min) + ".." + std::to_string(max),
                        std::to_string(value));
}

void CheckAtMost(const TObject& object, const char* property, std::int64_t value, std::int64_t max) {
    if (value > max) RaiseRangeError(object, property, "at most " + std::to_string(max), std::to_string(value));
}

void CheckFinite(const TObject& object, const char* property, float value) {
    if (!std::isfinite(value)) RaiseRangeError(object, property, "a finite number", FormatSingle(value));
}

void CheckFinite(const TObject& object, const char* property, const TVec4f& value) {
    for (int i = 0; i < 4; ++i) CheckFinite(object, property, value[i]);
}

void CheckPositive(const TObject& object, const char* property, float value) {
    // Written as a negated comparison because NaN compares false with everything and so is
    // refused; infinity passes the comparison and needs the second test.
    if (!(value > 0) || !std::isfinite(value))
        RaiseRangeError(object, property, "a finite number greater than 0", FormatSingle(value));
}

void CheckNonNegative(const TObject& object, const char* property, float value) {
    if (!(value >= 0) || !std::isfinite(value))
        RaiseRangeError(object, property, "a finite number of at least 0", FormatSingle(value));
}

void CheckRange(const TObject& object, const char* property, float value, float min, float max) {
    if (!(value >= min && value <= max))
        RaiseRangeError(object, property, "in " + FormatSingle(min) + ".." + FormatSingle(max), FormatSingle(value));
}

}  // namespace tovaro
