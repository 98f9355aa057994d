/*
 * Fills the process-wide GL, GLU, GLX and EGL function pointers at run time and clears them again
 * before their libraries are closed. One entry-point list is included again and again under
 * different definitions of TOVARO_GL_ENTRY, so the same rows define, resolve and clear the
 * variables. Loading libGL and libGLU resolves the core groups with dlsym; the extension groups
 * stay null until ResolveExtensionEntryPoints runs with a context current. EGL has its own handle,
 * error text and load and unload path, so either side can come or go without touching the other.
 */
#include <tovaro/gl/GLBinding.h>

#include <dlfcn.h>

#include <cstring>

#include <tovaro/gl/TexCoordRouting.h>

namespace tovaro {

#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt) ret(*name) params = nullptr;
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY

void* GLLibraryHandle = nullptr;
void* GLULibraryHandle = nullptr;
void* EGLLibraryHandle = nullptr;
std::string EGLLibraryName = cEGLLibraryName;
TGLExtensionResolver ExtensionResolver = &ResolveWithGetProcAddress;
std::string DecoratedExportVendor;

namespace {

// Each text keeps the first failure since its last load began; the unload functions leave it
// alone, so it can still be read after a failed load has cleaned up.
std::string gLastLoadError;
std::string gLastEGLLoadError;

void* OpenLibrary(const std::string& name, std::string& lastError = gLastLoadError) {
    // RTLD_NODELETE: the driver runs worker threads and keeps allocations of its own that must
    // stay attributable to it; once unmapped, its frames read "<unknown module>" and no leak
    // suppression can name them. dlclose then only drops our handle.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // Only the first failure is recorded: when libGL and libGLU both fail, the text names libGL.
    // dlerror also clears its message as it returns it, so it is called once and the result kept.
    if (!handle && lastError.empty()) {
        const char* why = dlerror();
        lastError = why ? why : ("cannot load " + name);
    }
    return handle;
}

template <typename F>
void Lookup(F& variable, void* library, const char* name) {
    // The null test matters because glibc takes a null handle as RTLD_DEFAULT and would search the
    // libraries already in the process instead of finding nothing.
    variable = library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

template <typename F>
void Resolve(F& variable, const char* name) {
    variable = reinterpret_cast<F>(ExtensionResolver(name));
}

constexpr bool FromGLLibrary(TGLEntryGroup group) {
    return group == TGLEntryGroup::Core10 || group == TGLEntryGroup::Core11 ||
           group == TGLEntryGroup::Core12 || group == TGLEntryGroup::Imaging ||
           group == TGLEntryGroup::Glx;
}

void ResolveCoreEntryPoints() {
    if (!GLLibraryHandle || !GLULibraryHandle) return;
// The group is a constant in each row, so each entry keeps at most one lookup. Rows of the
// extension and EGL groups match neither branch and keep their value.
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt)           \
    if constexpr (FromGLLibrary(TGLEntryGroup::group))                 \
        Lookup(name, GLLibraryHandle, #name);                          \
    else if constexpr (TGLEntryGroup::group == TGLEntryGroup::Glu)     \
        Lookup(name, GLULibraryHandle, #name);
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY
}

constexpr bool FromEGLLibrary(TGLEntryGroup group) {
    return group == TGLEntryGroup::Egl || group == TGLEntryGroup::EglExt;
}

// Everything but EGL, which comes and goes with its own library.
void ClearAllEntryPoints() {
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt) \
    if constexpr (!FromEGLLibrary(TGLEntryGroup::group)) name = nullptr;
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY
}

void ClearEGLEntryPoints() {
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt) \
    if constexpr (FromEGLLibrary(TGLEntryGroup::group)) name = nullptr;
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY
}

// Works in two passes because the second calls eglGetProcAddress, which is itself a row that the
// first pass fills.
void ResolveEGLEntryPoints() {
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt)                      \
    if constexpr (TGLEntryGroup::group == TGLEntryGroup::Egl)                     \
        Lookup(name, EGLLibraryHandle, #name);
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY
    if (!eglGetProcAddress) return;
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt)                      \
    if constexpr (TGLEntryGroup::group == TGLEntryGroup::EglExt)                  \
        name = reinterpret_cast<decltype(name)>(eglGetProcAddress(#name));
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY
}

}  // namespace

bool OpenGLLibrariesLoaded() { return GLLibraryHandle && GLULibraryHandle; }

std::string LastLibraryLoadError() { return gLastLoadError; }

bool EnsureOpenGLLoaded() {
    if (OpenGLLibrariesLoaded()) return true;
    return LoadOpenGLLibraries(cOpenGLLibraryName, cGLULibraryName);
}

bool LoadOpenGLLibraries(const std::string& glLibraryName, const std::string& gluLibraryName) {
    UnloadOpenGLLibraries();
    gLastLoadError.clear();
    // Both libraries are tried even if the first fails; one that opened alone is closed again by
    // the unload below, so the pair is loaded together or not at all.
    GLLibraryHandle = OpenLibrary(glLibraryName);
    GLULibraryHandle = OpenLibrary(gluLibraryName);
    if (OpenGLLibrariesLoaded()) {
        ResolveCoreEntryPoints();
        return true;
    }
    UnloadOpenGLLibraries();
    return false;
}

void UnloadOpenGLLibraries() {
    // Routed texture-coordinate calls may hold copies of the GL pointers.
    ResetTexCoordRouting();
    // Pointers are cleared before the handles are closed, which also empties the extension
    // entries; after a reload these stay null until they are resolved again with a context
    // current.
    ClearAllEntryPoints();
    if (GLULibraryHandle) dlclose(GLULibraryHandle);
    if (GLLibraryHandle) dlclose(GLLibraryHandle);
    GLULibraryHandle = nullptr;
    GLLibraryHandle = nullptr;
    // A resolver chosen for one library's vendor must not carry over to the next library loaded.
    ExtensionResolver = &ResolveWithGetProcAddress;
}

bool EnsureEGLLoaded() {
    if (EGLLibraryHandle) return true;
    return LoadEGLLibrary(EGLLibraryName);
}

bool LoadEGLLibrary(const std::string& name) {
    UnloadEGLLibrary();
    gLastEGLLoadError.clear();
    EGLLibraryHandle = OpenLibrary(name, gLastEGLLoadError);
    if (!EGLLibraryHandle) return false;
    ResolveEGLEntryPoints();
    // A library without EGL's core is of no use and must not pass for one.
    if (!eglGetError || !eglInitialize || !eglMakeCurrent) {
        // Set before unloading, since dlopen succeeded here and left no message of its own.
        gLastEGLLoadError = name + " exports no EGL entry points";
        UnloadEGLLibrary();
        return false;
    }
    return true;
}

void UnloadEGLLibrary() {
    ClearEGLEntryPoints();
    if (EGLLibraryHandle) dlclose(EGLLibraryHandle);
    EGLLibraryHandle = nullptr;
}

std::string LastEGLLoadError() { return gLastEGLLoadError; }

GLXextFuncPtr ResolveWithGetProcAddress(const char* name) {
    // dlsym is the fallback for a missing glXGetProcAddressARB only; a null it returns for a name
    // is passed on as it is.
    if (glXGetProcAddressARB) return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
    if (GLLibraryHandle) return reinterpret_cast<GLXextFuncPtr>(dlsym(GLLibraryHandle, name));
    return nullptr;
}

GLXextFuncPtr ResolveDecoratedExport(const char* name) {
    if (!GLLibraryHandle) return nullptr;
    // Tries 17 suffixes in rising order and returns the first hit, so an export "_name@8" is found
    // on the third try, after @0 and @4.
    for (int n = 0; n <= 64; n += 4) {
        std::string decorated = "_" + std::string(name) + "@" + std::to_string(n);
        if (void* found = dlsym(GLLibraryHandle, decorated.c_str()))
            return reinterpret_cast<GLXextFuncPtr>(found);
    }
    return nullptr;
}

void ResolveExtensionEntryPoints() {
    // The resolver has to be settled before the loop below, because Resolve calls through
    // ExtensionResolver for every row. The vendor must match exactly, and glGetString may return
    // null, for instance without a current context.
    if (glGetString && !DecoratedExportVendor.empty()) {
        const GLubyte* vendor = glGetString(GL_VENDOR);
        if (vendor && DecoratedExportVendor == reinterpret_cast<const char*>(vendor))
            ExtensionResolver = &ResolveDecoratedExport;
    }
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt) \
    if constexpr (TGLEntryGroup::group == TGLEntryGroup::Ext) Resolve(name, #name);
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY
    ResolveGlxEntryPoints();
}

void ResolveGlxEntryPoints() {
#define TOVARO_GL_ENTRY(group, ret, name, params, args, fmt) \
    if constexpr (TGLEntryGroup::group == TGLEntryGroup::GlxExt) Resolve(name, #name);
#include <tovaro/gl/GLEntryPoints.inc>
#undef TOVARO_GL_ENTRY
}

namespace {

// Module finalisation: the libraries go last, after everything that used them.
struct TBindingFinalizer {
    // Both unload functions accept null handles, so this also works when nothing was loaded or
    // everything was already released.
    ~TBindingFinalizer() {
        UnloadOpenGLLibraries();
        UnloadEGLLibrary();
    }
} gBindingFinalizer;

}  // namespace

}  // namespace tovaro
