// TFrameErrorFilter: which errors raised by a viewer's frames are worth reporting.
//
// A scene that fails while drawing usually fails the same way at every frame, and an animated
// program asks for hundreds of frames a second: reporting each one buries the first report, and
// its user, under copies. A viewer that renders on its own (the window control, the full-screen
// viewer) owns one filter and asks it before letting a frame's error go on to be reported; the
// viewer keeps running either way, so a scene that recovers (a file fixed, a value changed) is
// drawn again.
//
// An error is reported when it is the first since the last good frame, or when its message
// differs from every one reported since then in more than its numbers (the frame number, a
// count), so a second, different fault still shows.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace tovaro {

class TFrameErrorFilter {
public:
    // True when error is to be reported; remembers it.
    bool ShouldReport(const std::exception& error);
    // A frame was drawn: the next failure is news again.
    void FrameSucceeded() {
        mReported.clear();
        mSuppressed = 0;
    }
    // Failures since the last good frame that were not reported.
    int Suppressed() const { return mSuppressed; }

    // The message with every run of digits replaced by one '#': what two reports of one fault
    // have in common.
    static std::string Shape(std::string_view message);

private:
    // Different faults of one failing run are few; a scene whose messages never repeat (a
    // counter in every one) stops being reported after these, until a frame is drawn.
    static constexpr size_t kMaxShapes = 8;
    std::vector<std::string> mReported;
    int mSuppressed = 0;
};

}  // namespace tovaro
