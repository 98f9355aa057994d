// The run-time OpenGL binding: one process-wide function variable per GL, GLU, GLX and EGL entry
// point, and the loading of libGL, libGLU and libEGL that fills them.
//
// Nothing links against libGL or libGLU. LoadOpenGLLibraries opens both with dlopen and resolves
// the GL 1.0 to 1.2, imaging, GLU and GLX entry points with dlsym; the extension entry points are
// resolved through glXGetProcAddressARB while a context is current (the context code calls
// ResolveExtensionEntryPoints when a new context is first activated). A function that is missing
// leaves its variable null; glXGetProcAddressARB hands out non-null stubs even for names no
// driver knows, so whether a feature may be used is decided by the flags of GLExtensions.h only.
// The variables are named like the C functions and live in namespace tovaro; the binding owns
// them and the library handles, which are released at process exit.
#pragma once

#include <string>

#include <tovaro/gl/GLConstants.h>
#include <tovaro/gl/GLTypes.h>

namespace tovaro {

#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt) extern ret(*name) params;
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY

// Where an entry point comes from (the first column of GLEntryPoints.inc).
enum class TGLEntryGroup {
    Core10,   // GL 1.0, dlsym in libGL
    Core11,   // GL 1.1, dlsym in libGL
    Core12,   // GL 1.2 3D textures and glDrawRangeElements, dlsym in libGL
    Imaging,  // GL 1.2 imaging subset, dlsym in libGL
    Glu,      // GLU 1.3, dlsym in libGLU
    Glx,      // GLX 1.0 to 1.4, dlsym in libGL
    GlxExt,   // GLX extensions, ExtensionResolver with a context current
    Ext,      // GL extensions, ExtensionResolver with a context current
    Egl,      // EGL 1.5, dlsym in libEGL
    EglExt,   // EGL client extensions, eglGetProcAddress once libEGL is loaded
};

inline constexpr const char* cOpenGLLibraryName = "libGL.so.1";
inline constexpr const char* cGLULibraryName = "libGLU.so.1";

// dlopen handles; null while not loaded.
extern void* GLLibraryHandle;
extern void* GLULibraryHandle;

// True at once when both libraries are loaded; otherwise loads them by their usual names.
bool EnsureOpenGLLoaded();
// Unloads whatever is loaded, then loads both libraries and resolves the core, GLU and GLX entry
// points. On failure nothing stays loaded and the result is false; LastLibraryLoadError says why.
bool LoadOpenGLLibraries(const std::string& glLibraryName, const std::string& gluLibraryName);
// Frees both libraries and clears every entry-point variable, so that nothing calls into an
// unmapped library afterwards.
void UnloadOpenGLLibraries();
bool OpenGLLibrariesLoaded();
// The loader's message for the last failed LoadOpenGLLibraries ("" after a success).
std::string LastLibraryLoadError();

// libEGL is loaded on its own and only by the off-screen EGL context: a machine without it runs
// everything on GLX. Loading resolves the Egl and EglExt entry points; a failure leaves them
// null, and LastEGLLoadError says why.
inline constexpr const char* cEGLLibraryName = "libEGL.so.1";
extern void* EGLLibraryHandle;
// The name EnsureEGLLoaded loads (cEGLLibraryName unless changed, as tests do to meet a machine
// without libEGL).
extern std::string EGLLibraryName;
bool EnsureEGLLoaded();
bool LoadEGLLibrary(const std::string& name);
void UnloadEGLLibrary();
std::string LastEGLLoadError();

// Looks a GL extension function up by name; null when unknown. Needs a current context.
using TGLExtensionResolver = GLXextFuncPtr (*)(const char* name);
// glXGetProcAddressARB, or dlsym in libGL when the library lacks it. Replaced by
// ResolveDecoratedExport for the rest of the run when GL_VENDOR equals DecoratedExportVendor.
extern TGLExtensionResolver ExtensionResolver;
GLXextFuncPtr ResolveWithGetProcAddress(const char* name);
// Looks up "_name@N" in libGL for N = 0, 4, ..., 64: the stdcall-decorated exports of a software
// GL that once shipped that way. No GL on this platform decorates, so DecoratedExportVendor is
// empty and an empty vendor never selects it; a port that meets one sets the vendor string.
GLXextFuncPtr ResolveDecoratedExport(const char* name);
extern std::string DecoratedExportVendor;

// With a context current: picks the resolver from GL_VENDOR, resolves every Ext entry point and
// then the GLX extension entry points.
void ResolveExtensionEntryPoints();
// With a context current: resolves the GLX extension entry points (swap control, ...).
void ResolveGlxEntryPoints();

}  // namespace tovaro
