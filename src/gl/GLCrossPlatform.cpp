/*
 * Answers small operating-system questions for the engine: monotonic time, the text of errno and
 * the screen's colour depth, the last through a replaceable hook.
 */
#include <tovaro/gl/GLCrossPlatform.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <tovaro/base/Exceptions.h>

namespace tovaro {

TScreenColorDepthHook ScreenColorDepthHook = nullptr;

void ReadHighResCounter(std::int64_t& counter) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so the product is computed in 64 bits: 2 s and 5 ns give
    // 2000000005.
    counter = std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void ReadHighResFrequency(std::int64_t& frequency) { frequency = 1000000000; }

std::string LastSystemErrorText() {
    const int code = errno;
    char buffer[256] = {};
    // The GNU strerror_r returns its text, which need not be in the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return text ? text : buffer;
}

void RaiseLastSystemError() {
    // Copied first, since the string work below may change errno.
    const int code = errno;
    if (code == 0) throw EOSError("A call to an OS function failed");
    const std::string text = LastSystemErrorText();
    throw EOSError("System Error. Code: " + std::to_string(code) + ".\n" + text);
}

int ScreenColorDepth() {
    if (ScreenColorDepthHook) return ScreenColorDepthHook();
    return 24;
}

}  // namespace tovaro
