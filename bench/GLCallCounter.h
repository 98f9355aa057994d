// Counting the OpenGL calls of a stretch of code: every entry point of the binding is routed
// through a counting wrapper while a TGLCallCounter lives, then put back. For comparing what two
// peers ask of OpenGL per frame (frame_bench --count-calls), where the time of the driver is the
// same for the same calls and differs only by the calls made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovaro::bench {

class TGLCallCounter {
public:
    TGLCallCounter();   // starts counting (one counter at a time)
    ~TGLCallCounter();  // stops
    TGLCallCounter(const TGLCallCounter&) = delete;
    TGLCallCounter& operator=(const TGLCallCounter&) = delete;

    struct TCount {
        std::string name;
        std::uint64_t calls;
    };
    // Entry points called since the start, most called first.
    std::vector<TCount> Counts() const;
};

}  // namespace tovaro::bench
