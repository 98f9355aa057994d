/*
 * Counts OpenGL calls by swapping the binding's function pointers for wrappers that count and
 * forward. The entry-point list is expanded once each to define the wrappers, install them,
 * restore the originals and collect the totals. Pointers and counters are globals, hence one
 * counter at a time.
 */
#include "GLCallCounter.h"

#include <algorithm>
#include <stdexcept>

#include <tovaro/gl/GLBinding.h>

namespace tovaro::bench {

namespace {

bool gCounting = false;

// One saved pointer, one counter and one wrapper per entry point.
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt) \
    ret(*saved_##name) params = nullptr;                     \
    std::uint64_t count_##name = 0;                          \
    ret wrap_##name params {                                 \
        ++count_##name;                                      \
        return saved_##name args;                            \
    }
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY

}  // namespace

TGLCallCounter::TGLCallCounter() {
    // A second counter would save the wrappers as originals, and each wrapper would then call
    // itself without end.
    if (gCounting) throw std::logic_error("One GL call counter at a time");
    gCounting = true;
// Null pointers stay null, so entry points must be loaded before the counter is made to be
// counted.
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt) \
    count_##name = 0;                                        \
    saved_##name = tovaro::name;                             \
    if (saved_##name) tovaro::name = &wrap_##name;
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY
}

TGLCallCounter::~TGLCallCounter() {
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt) \
    if (saved_##name) tovaro::name = saved_##name;
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY
    gCounting = false;
}

std::vector<TGLCallCounter::TCount> TGLCallCounter::Counts() const {
    std::vector<TCount> counts;
// Entry points with no calls are left out.
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt) \
    if (count_##name) counts.push_back({#name, count_##name});
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY
    std::sort(counts.begin(), counts.end(), [](const TCount& a, const TCount& b) {
        return a.calls != b.calls ? a.calls > b.calls : a.name < b.name;
    });
    return counts;
}

}  // namespace tovaro::bench
