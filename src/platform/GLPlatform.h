// Which window-system binding serves off-screen contexts: GLX on the process's X display, or EGL
// with no X server at all.
//
// Contexts made on a window are always GLX. Off-screen contexts (memory viewers, tovaro-render)
// use GLX when an X display opens and EGL otherwise; the environment variable TOVARO_GL_PLATFORM
// ("egl" or "glx") forces one, and a program may force one itself (tovaro-render --platform).
// The module installs the choice into the context manager at start-up; the choice is made anew
// for each context, so a display that comes or goes is noticed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tovaro {

enum TGLPlatform : std::uint8_t { glpAuto, glpGLX, glpEGL };

// "egl" and "glx" (any case), and "auto" or "" for the automatic choice; false for anything else.
bool ParseGLPlatform(std::string_view text, TGLPlatform& platform);

// What a program asked for; glpAuto (the default) leaves it to TOVARO_GL_PLATFORM and then to
// the automatic choice.
void SetOffscreenGLPlatform(TGLPlatform platform);
// The platform asked for: the program's, else TOVARO_GL_PLATFORM's, else glpAuto. Raises EOSError
// for a value of TOVARO_GL_PLATFORM that names no platform.
TGLPlatform RequestedOffscreenGLPlatform();

// The decision itself. A problem function returns "" when its platform can serve, otherwise what
// is missing; they are asked only as far as the decision needs. A forced platform is taken as it
// is (its own creation then says what fails). Automatic: GLX when it can serve, else EGL; when
// neither can, EOSError naming both problems.
TGLPlatform ChooseOffscreenGLPlatform(TGLPlatform requested,
                                      const std::function<std::string()>& glxProblem,
                                      const std::function<std::string()>& eglProblem);

// The choice on this machine now: GLX's problem is an X display that does not open, EGL's the
// one EGLUnavailableReason reports.
TGLPlatform OffscreenGLPlatform();

}  // namespace tovaro
