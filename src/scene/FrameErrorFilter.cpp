/*
 * Reduces each error message to a digit-free shape and reports it only while that shape is not yet
 * remembered.
 */
#include <tovaro/scene/FrameErrorFilter.h>

#include <algorithm>

namespace tovaro {

std::string TFrameErrorFilter::Shape(std::string_view message) {
    std::string shape;
    shape.reserve(message.size());
    bool inDigits = false;
    for (char c : message) {
        const bool digit = c >= '0' && c <= '9';
        // "Frame 120: 3 errors" becomes "Frame #: # errors".
        if (!digit) shape.push_back(c);
        else if (!inDigits) shape.push_back('#');
        inDigits = digit;
    }
    return shape;
}

bool TFrameErrorFilter::ShouldReport(const std::exception& error) {
    std::string shape = Shape(error.what());
    // Once kMaxShapes are remembered even a new shape is suppressed, which bounds the list and its
    // search.
    if (mReported.size() >= kMaxShapes ||
        std::find(mReported.begin(), mReported.end(), shape) != mReported.end()) {
        ++mSuppressed;
        return false;
    }
    mReported.push_back(std::move(shape));
    return true;
}

}  // namespace tovaro
