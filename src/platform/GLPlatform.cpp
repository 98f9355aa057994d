/*
 * Decides which context class serves each rendering-context request, through a chooser handed to
 * the context manager during static initialisation. On-device requests get GLX at once, while
 * others go through OffscreenGLPlatform, which passes the requested platform and two availability
 * probes to ChooseOffscreenGLPlatform. The only state kept here is the program's own choice, so
 * the environment and the probes are consulted again for each automatic decision.
 */
#include <tovaro/platform/GLPlatform.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/gl/GLContextManager.h>
#include <tovaro/platform/EGLRenderingContext.h>
#include <tovaro/platform/GLXContext.h>
#include <tovaro/platform/X11Display.h>

namespace tovaro {

namespace {

std::atomic<TGLPlatform> gProgramChoice{glpAuto};

const TClassInfo* ChooseContextClass(TGLContextUse use) {
    // A class registered ahead of the platform's own (a program's or a test's) keeps the
    // precedence that registration order gives it.
    const std::vector<const TClassInfo*> classes = RegisteredContextClasses();
    // Null declines to choose. An empty list skips this test, so a platform class is still
    // returned.
    if (!classes.empty() && classes.front() != &TGLXContext::StaticClass() &&
        classes.front() != &TEGLRenderingContext::StaticClass())
        return nullptr;
    if (use == cuOnDevice) return &TGLXContext::StaticClass();
    return OffscreenGLPlatform() == glpEGL ? &TEGLRenderingContext::StaticClass()
                                           : &TGLXContext::StaticClass();
}

// The comma expression installs the chooser as a side effect and yields true only to initialise
// the constant.
[[maybe_unused]] const bool gInstalled = (SetContextClassChooser(&ChooseContextClass), true);

}  // namespace

bool ParseGLPlatform(std::string_view text, TGLPlatform& platform) {
    std::string lower;
    // Without the unsigned cast, a negative char would be undefined behaviour in tolower.
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "egl") platform = glpEGL;
    else if (lower == "glx") platform = glpGLX;
    else if (lower.empty() || lower == "auto") platform = glpAuto;
    else return false;
    return true;
}

void SetOffscreenGLPlatform(TGLPlatform platform) { gProgramChoice = platform; }

TGLPlatform RequestedOffscreenGLPlatform() {
    if (gProgramChoice != glpAuto) return gProgramChoice;
    const char* text = std::getenv("TOVARO_GL_PLATFORM");
    TGLPlatform platform = glpAuto;
    // An unset variable skips parsing and an empty one parses as automatic, so both give glpAuto.
    if (text && !ParseGLPlatform(text, platform))
        throw EOSError(std::string("TOVARO_GL_PLATFORM must be \"egl\" or \"glx\", not \"") + text + "\"");
    return platform;
}

TGLPlatform ChooseOffscreenGLPlatform(TGLPlatform requested,
                                      const std::function<std::string()>& glxProblem,
                                      const std::function<std::string()>& eglProblem) {
    if (requested != glpAuto) return requested;
    const std::string glx = glxProblem();
    // For example, "" from GLX returns glpGLX without calling eglProblem.
    if (glx.empty()) return glpGLX;
    const std::string egl = eglProblem();
    if (egl.empty()) return glpEGL;
    throw EOSError("No OpenGL for off-screen rendering: GLX: " + glx + "; EGL: " + egl);
}

TGLPlatform OffscreenGLPlatform() {
    return ChooseOffscreenGLPlatform(
        RequestedOffscreenGLPlatform(),
        [] {
            try {
                // Only whether this throws matters; exceptions other than EOSError pass through to
                // the caller.
                X11Display();
                return std::string();
            } catch (const EOSError& e) {
                return e.Message();
            }
        },
        [] { return EGLUnavailableReason(); });
}

}  // namespace tovaro
