#include <tovaro/platform/EGLRenderingContext.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <string_view>

#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLContextManager.h>
#include <tovaro/gl/GLExtensions.h>

namespace tovaro {

namespace {

// eglChooseConfig sorts by how well a configuration fits; the choice looks at the best few.
constexpr int cMaxConfigs = 32;

std::mutex gDisplayLock;
EGLDisplay gDisplay = nullptr;
// The library the display was opened with: a display outlives no reload of libEGL.
void* gDisplayLibrary = nullptr;

// Read and written with the manager's lock held, as for GLX. EGL's configuration ids are not
// GLX's, so the two are kept apart.
TGLPropertyReadMark gLastRead;

std::atomic<std::uint64_t> gNextShareGroupID{1};

// Contexts holding an EGL context, in creation order; guarded by the manager's lock.
std::vector<TEGLRenderingContext*> gLiveContexts;

std::string Hex(unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", value);
    return buf;
}

bool HasToken(const char* list, std::string_view name) {
    if (!list) return false;
    const std::string_view text = list;
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const bool startsToken = at == 0 || text[at - 1] == ' ';
        const std::size_t end = at + name.size();
        if (startsToken && (end == text.size() || text[end] == ' ')) return true;
    }
    return false;
}

EGLDisplay PlatformDisplay(EGLenum platform, void* native) {
    if (eglGetPlatformDisplayEXT) return eglGetPlatformDisplayEXT(platform, native, nullptr);
    if (eglGetPlatformDisplay) return eglGetPlatformDisplay(platform, native, nullptr);
    return nullptr;
}

// A display of no window system: Mesa's surfaceless platform where offered, else the first EGL
// device. Empty result with `why` filled when there is none. Called with gDisplayLock held.
EGLDisplay OpenDisplay(std::string& why) {
    if (!EnsureEGLLoaded()) {
        why = LastEGLLoadError();
        return nullptr;
    }
    const char* clientExtensions = eglQueryString ? eglQueryString(nullptr, EGL_EXTENSIONS) : nullptr;
    EGLDisplay display = nullptr;
    if (HasToken(clientExtensions, "EGL_MESA_platform_surfaceless"))
        display = PlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, nullptr);
    if (!display && HasToken(clientExtensions, "EGL_EXT_platform_device") && eglQueryDevicesEXT) {
        EGLDeviceEXT device = nullptr;
        EGLint count = 0;
        if (eglQueryDevicesEXT(1, &device, &count) && count > 0)
            display = PlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device);
    }
    if (!display) {
        why = "libEGL offers neither the surfaceless platform nor an EGL device";
        return nullptr;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        why = "eglInitialize failed: " + Hex(static_cast<unsigned>(eglGetError()));
        return nullptr;
    }
    return display;
}

EGLDisplay TheDisplay(std::string& why) {
    std::lock_guard guard(gDisplayLock);
    if (gDisplay && gDisplayLibrary == EGLLibraryHandle && EGLLibraryHandle) return gDisplay;
    gDisplay = OpenDisplay(why);
    gDisplayLibrary = gDisplay ? EGLLibraryHandle : nullptr;
    return gDisplay;
}

// The display for a context being made, or EOSError saying why there is none.
EGLDisplay RequireDisplay() {
    std::string why;
    EGLDisplay display = TheDisplay(why);
    if (!display) throw EOSError("EGL is not available: " + why);
    return display;
}

int ConfigAttrib(EGLDisplay display, EGLConfig config, int attribute) {
    EGLint value = 0;
    if (!eglGetConfigAttrib(display, config, attribute, &value)) return 0;
    return value;
}

// Desktop OpenGL is bound per thread: each thread that creates, activates or releases an EGL
// context must have chosen it.
bool BindOpenGLAPI() { return eglBindAPI(static_cast<EGLenum>(EGL_OPENGL_API)) != 0; }

}  // namespace

std::string EGLUnavailableReason() {
    std::string why;
    TheDisplay(why);
    return why;
}

TOVARO_DEFINE_CLASS_INFO(TEGLRenderingContext, TGLContext,
                         [](TObject*) -> TObject* { return new TEGLRenderingContext(); })

namespace {
[[maybe_unused]] const bool gRegistered =
    (RegisterContextClass(TEGLRenderingContext::StaticClass()), true);
}  // namespace

TEGLRenderingContext::TEGLRenderingContext() : mIntAttributes(EGL_NONE) {}

TEGLRenderingContext::~TEGLRenderingContext() { DestroyOnFree(); }

std::vector<EGLConfig> TEGLRenderingContext::TryChoose(EGLDisplay display) {
    std::vector<EGLConfig> configs(cMaxConfigs);
    EGLint count = 0;
    if (!eglChooseConfig(display, mIntAttributes.Data(), configs.data(), cMaxConfigs, &count))
        count = 0;
    configs.resize(static_cast<std::size_t>(std::clamp(count, 0, cMaxConfigs)));
    return configs;
}

std::vector<EGLConfig> TEGLRenderingContext::ChooseConfigs(EGLDisplay display) {
    AppendIntAttribute(EGL_CONFIG_CAVEAT, EGL_NONE);
    AppendIntAttribute(EGL_BUFFER_SIZE, ColorBitCount());
    if (AlphaBitCount() > 0) AppendIntAttribute(EGL_ALPHA_SIZE, AlphaBitCount());
    AppendIntAttribute(EGL_DEPTH_SIZE, DepthBitCount());
    if (StencilBitCount() > 0) AppendIntAttribute(EGL_STENCIL_SIZE, StencilBitCount());
    // EGL 1.4 configurations always carry their sample counts: no extension decides this.
    if (AntiAliasing() != aaDefault) {
        if (AntiAliasing() == aaNone) {
            AppendIntAttribute(EGL_SAMPLE_BUFFERS, 0);
        } else {
            AppendIntAttribute(EGL_SAMPLE_BUFFERS, 1);
            AppendIntAttribute(EGL_SAMPLES, AntiAliasing() == aa2x || AntiAliasing() == aa2xHQ ? 2 : 4);
        }
    }

    std::vector<EGLConfig> configs = TryChoose(display);
    if (configs.empty() && AntiAliasing() != aaDefault) {
        RemoveIntAttribute(EGL_SAMPLE_BUFFERS);
        RemoveIntAttribute(EGL_SAMPLES);
    }
    if (configs.empty() && DepthBitCount() >= 32) {
        SetIntAttribute(EGL_DEPTH_SIZE, 24);
        configs = TryChoose(display);
    }
    if (configs.empty() && DepthBitCount() >= 24) {
        SetIntAttribute(EGL_DEPTH_SIZE, 16);
        configs = TryChoose(display);
    }
    if (configs.empty() && ColorBitCount() >= 24) {
        SetIntAttribute(EGL_BUFFER_SIZE, 16);
        configs = TryChoose(display);
    }
    if (configs.empty()) {
        SetIntAttribute(EGL_BUFFER_SIZE, ColorBitCount());
        SetIntAttribute(EGL_DEPTH_SIZE, DepthBitCount());
        RemoveIntAttribute(EGL_CONFIG_CAVEAT);
        configs = TryChoose(display);
    }
    return configs;
}

void TEGLRenderingContext::CreateEGLContext(EGLDisplay display, EGLConfig config) {
    TGLContextListLock lock(*ContextManager);
    TEGLRenderingContext* partner = gLiveContexts.empty() ? nullptr : gLiveContexts.front();
    EGLRenderContext context = nullptr;
    if (partner) context = eglCreateContext(display, config, partner->mContext, nullptr);
    if (context) {
        mShareGroupID = partner->mShareGroupID;
    } else {
        // Nobody to share with, or a partner the driver refuses: a group of its own.
        context = eglCreateContext(display, config, nullptr, nullptr);
        if (!context) throw Exception("Unabled to create pbuffer's RC.");
        mShareGroupID = gNextShareGroupID++;
    }
    mContext = context;
    gLiveContexts.push_back(this);
}

bool TEGLRenderingContext::DestroyEGLContext(EGLDisplay display) {
    TGLContextListLock lock(*ContextManager);
    if (!mContext) return true;
    std::erase(gLiveContexts, this);
    const bool done = eglDestroyContext(display, mContext) != 0;
    mContext = nullptr;
    return done;
}

void TEGLRenderingContext::PlatformCreate(TGLDeviceHandle) {
    throw EOSError("EGL contexts render off-screen only; a window needs a GLX context");
}

void TEGLRenderingContext::PlatformCreateOffscreen(TGLDeviceHandle, std::int32_t width,
                                                   std::int32_t height) {
    // GL itself is reached through libGL, which dispatches to the EGL context once it is current.
    if (!EnsureOpenGLLoaded()) throw EOSError(LastLibraryLoadError());
    EGLDisplay display = RequireDisplay();
    if (!BindOpenGLAPI()) throw Exception("EGL 1.4 pbuffer support required.");

    // Nothing in an EGL configuration asks for these; a context that needs them cannot have them.
    if (AccumBitCount() > 0)
        throw Exception("Format not supported for pbuffer operation. EGL has no accumulation buffer.");
    if (AuxBufferCount() > 0)
        throw Exception("Format not supported for pbuffer operation. EGL has no auxiliary buffers.");

    ClearIntAttributes();
    AppendIntAttribute(EGL_SURFACE_TYPE, EGL_PBUFFER_BIT);
    AppendIntAttribute(EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT);
    std::vector<EGLConfig> configs = ChooseConfigs(display);
    if (configs.empty()) throw Exception("Format not supported for pbuffer operation.");
    EGLConfig config = configs.front();

    if (width < 1 || height < 1) throw Exception("Unabled to create pbuffer.");
    const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_LARGEST_PBUFFER, 0,
                                 EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, attributes);
    if (!surface) throw Exception("Unabled to create pbuffer.");
    try {
        CreateEGLContext(display, config);
    } catch (...) {
        eglDestroySurface(display, surface);
        throw;
    }
    mSurface = surface;
    mDisplay = display;
    mConfigID = ConfigAttrib(display, config, EGL_CONFIG_ID);
    SetAcceleration(ConfigAttrib(display, config, EGL_CONFIG_CAVEAT) == EGL_SLOW_CONFIG ? haSoftware
                                                                                      : haHardware);
    TGLContextListLock lock(*ContextManager);
    gLastRead.config = 0;
}

void TEGLRenderingContext::PlatformMakeCurrent() {
    EGLDisplay display = mDisplay;
    if (!BindOpenGLAPI() || !eglMakeCurrent(display, mSurface, mSurface, mContext)) {
        char message[64];
        std::snprintf(message, sizeof message, "Context activation failed: %X",
                      static_cast<unsigned>(eglGetError()));
        throw EGLContext(message);
    }
    // The entry points reached through libGL dispatch to whichever context is current on the
    // thread, GLX or EGL alike, so the binding's pointers serve here unchanged.
    TGLContextListLock lock(*ContextManager);
    ReadGLPropertiesOnActivation(gLastRead, mConfigID, abEGL);
}

void TEGLRenderingContext::PlatformReleaseCurrent() {
    EGLDisplay display = mDisplay;
    if (!BindOpenGLAPI() || !eglMakeCurrent(display, nullptr, nullptr, nullptr))
        throw Exception("Context deactivation failed");
}

void TEGLRenderingContext::PlatformShare(TGLContext* other) {
    auto* e = dynamic_cast<TEGLRenderingContext*>(other);
    // EGL decides sharing at creation; a context outside this one's group cannot join it now.
    if (!e || e->mShareGroupID != mShareGroupID) throw Exception("Incompatible contexts");
}

void TEGLRenderingContext::PlatformDestroy() {
    EGLDisplay display = mDisplay;
    const bool deleteFailed = !DestroyEGLContext(display);
    if (mSurface) eglDestroySurface(display, mSurface);
    mSurface = nullptr;
    mDisplay = nullptr;
    mConfigID = 0;
    mShareGroupID = 0;
    if (deleteFailed) throw EGLContext("Delete context failed");
}

}  // namespace tovaro
