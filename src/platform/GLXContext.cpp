/*
 * Turns a context's wishes into a GLX context and the drawable it renders to, then binds, presents
 * and tears them down. Both creation paths load the libraries, check for GLX 1.3, fill the
 * attribute list, choose a configuration, make context and drawable, and record the configuration
 * last. X errors arrive apart from return values, so calls whose failure matters run under a
 * TX11ErrorTrap and are judged by both. The live-context list and the property mark belong to the
 * whole process and are touched only under the context manager's lock, which the functions here
 * take themselves.
 */
#include <tovaro/platform/GLXContext.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdio>
#include <string>

#include <tovaro/gl/GLContextManager.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/platform/X11Display.h>

namespace tovaro {

namespace {

// glXChooseFBConfig may offer many configurations; the choice looks at the best few, as the
// driver sorts them by how well they fit.
constexpr std::size_t cMaxConfigs = 32;

// Read and written with the manager's lock held (see PlatformMakeCurrent).
TGLPropertyReadMark gLastRead;

// Starts at 1, so 0 stays free for a context that belongs to no group.
std::atomic<std::uint64_t> gNextShareGroupID{1};

// Contexts holding a GLX context, in creation order; guarded by the manager's lock like the
// GLX contexts themselves, so a sharing partner cannot be destroyed while it is being used.
std::vector<TGLXContext*> gLiveContexts;

std::string Hex(unsigned long value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", value);
    return buf;
}

// A failed query reads as 0, so callers cannot tell it from a real 0. For GLX_VISUAL_ID both cases
// mean that there is no visual to look up.
int ConfigAttrib(Display* display, GLXFBConfig config, int attribute) {
    int value = 0;
    if (glXGetFBConfigAttrib(display, config, attribute, &value) != 0) return 0;
    return value;
}

void EnsureLibraries() {
    if (!EnsureOpenGLLoaded()) throw EOSError(LastLibraryLoadError());
}

// The entry point is tested before it is called, since it is a pointer that may be unset. Version
// 1.2 is refused; 1.3 and 2.0 pass. Call EnsureLibraries first.
void RequireGLX13(Display* display, const char* message) {
    int major = 0, minor = 0;
    if (!glXQueryVersion || !glXQueryVersion(display, &major, &minor) ||
        major < 1 || (major == 1 && minor < 3))
        throw Exception(message);
}

}  // namespace

TOVARO_DEFINE_CLASS_INFO(TGLXContext, TGLContext,
                         [](TObject*) -> TObject* { return new TGLXContext(); })

namespace {
// The constant exists for its initialiser: the comma expression registers the class during static
// initialisation, then yields true.
[[maybe_unused]] const bool gRegistered =
    (RegisterContextClass(TGLXContext::StaticClass()), true);
}  // namespace

TGLXContext::TGLXContext() : mIntAttributes(0) {}

// The teardown starts here and not in a base destructor, because virtual calls reach this class's
// overrides only while its own part of the object still exists.
TGLXContext::~TGLXContext() { DestroyOnFree(); }

bool TGLXContext::MultisampleAvailable(Display* display, int screen) const {
    int major = 0, minor = 0;
    // Multisampling is core from GLX 1.4 on; a 1.3 server must list the extension instead.
    if (glXQueryVersion(display, &major, &minor) && (major > 1 || minor >= 4)) return true;
    const char* extensions = glXQueryExtensionsString(display, screen);
    return extensions && HasExtensionToken("GLX_ARB_multisample", extensions);
}

// One query with the attribute list as it stands, then a filter on what the list does not express:
// the window's visual or the pixmap's depth. With both at 0 every configuration passes. An X error
// gives an empty result, which callers treat as no match.
std::vector<GLXFBConfig> TGLXContext::TryChoose(Display* display, const TTarget& target) {
    std::vector<GLXFBConfig> result;
    int count = 0;
    TX11ErrorTrap trap(display);
    GLXFBConfig* configs = glXChooseFBConfig(display, target.Screen, mIntAttributes.Data(), &count);
    if (trap.Failed() || !configs) {
        if (configs) XFree(configs);
        return result;
    }
    // The limit counts accepted configurations, not examined ones, so a window's visual is still
    // found when its first match is the 40th entry.
    for (int i = 0; i < count && result.size() < cMaxConfigs; ++i) {
        GLXFBConfig config = configs[i];
        if (target.Visual != 0) {
            if (static_cast<VisualID>(ConfigAttrib(display, config, GLX_VISUAL_ID)) != target.Visual)
                continue;
        } else if (target.Depth != 0) {
            XVisualInfo wanted{};
            wanted.visualid = static_cast<VisualID>(ConfigAttrib(display, config, GLX_VISUAL_ID));
            int n = 0;
            XVisualInfo* info = wanted.visualid
                                    ? XGetVisualInfo(display, VisualIDMask, &wanted, &n)
                                    : nullptr;
            // The visual's depth is preferred because the buffer size may count alpha bits too: a
            // 32-bit buffer can belong to a visual of depth 24, which fits a 24-bit pixmap.
            // Configurations without a visual have only the buffer size to go by.
            const int depth = info ? info->depth : ConfigAttrib(display, config, GLX_BUFFER_SIZE);
            if (info) XFree(info);
            if (depth != target.Depth) continue;
        }
        result.push_back(config);
    }
    // Frees the array only; the handles copied into the result stay usable.
    XFree(configs);
    return result;
}

// Expects a list that holds just the drawable type and buffer layout, because the wishes are
// appended: a second call without clearing would leave duplicate keys, of which Set and Remove
// reach only the first. Returns an empty vector when every attempt fails, and leaves the list as
// the last attempt used it.
std::vector<GLXFBConfig> TGLXContext::ChooseConfigs(Display* display, const TTarget& target) {
    AppendIntAttribute(GLX_CONFIG_CAVEAT, GLX_NONE);
    AppendIntAttribute(GLX_BUFFER_SIZE, ColorBitCount());
    if (AlphaBitCount() > 0) AppendIntAttribute(GLX_ALPHA_SIZE, AlphaBitCount());
    AppendIntAttribute(GLX_DEPTH_SIZE, DepthBitCount());
    if (StencilBitCount() > 0) AppendIntAttribute(GLX_STENCIL_SIZE, StencilBitCount());
    if (AccumBitCount() > 0) {
        // GLX sizes the accumulation buffer per channel; the wish is for all channels together.
        const int perChannel = (AccumBitCount() + 3) / 4;
        // Rounding up keeps four channels at or above the wish: 30 bits give (30 + 3) / 4 = 8
        // each, 32 together.
        AppendIntAttribute(GLX_ACCUM_RED_SIZE, perChannel);
        AppendIntAttribute(GLX_ACCUM_GREEN_SIZE, perChannel);
        AppendIntAttribute(GLX_ACCUM_BLUE_SIZE, perChannel);
        if (AlphaBitCount() > 0) AppendIntAttribute(GLX_ACCUM_ALPHA_SIZE, perChannel);
    }
    if (AuxBufferCount() > 0) AppendIntAttribute(GLX_AUX_BUFFERS, AuxBufferCount());
    // The sample keys are added only where the server knows them, since glXChooseFBConfig returns
    // nothing for a list with an unknown attribute. With aaDefault the list says nothing about
    // samples.
    if (AntiAliasing() != aaDefault && MultisampleAvailable(display, target.Screen)) {
        if (AntiAliasing() == aaNone) {
            AppendIntAttribute(GLX_SAMPLE_BUFFERS, 0);
        } else {
            AppendIntAttribute(GLX_SAMPLE_BUFFERS, 1);
            AppendIntAttribute(GLX_SAMPLES,
                               AntiAliasing() == aa2x || AntiAliasing() == aa2xHQ ? 2 : 4);
        }
    }

    // Each step keeps what the earlier ones lowered.
    std::vector<GLXFBConfig> configs = TryChoose(display, target);
    if (configs.empty() && AntiAliasing() != aaDefault) {
        RemoveIntAttribute(GLX_SAMPLE_BUFFERS);
        RemoveIntAttribute(GLX_SAMPLES);
    }
    // The conditions test the wish, not the lowered value, so one wish can pass through several
    // steps. A wish of 32 depth and 24 colour bits tries depth 24, then 16, then colour 16 with
    // depth still 16. A depth wish of 24 skips the first step, and one of 16 skips both depth
    // steps.
    if (configs.empty() && DepthBitCount() >= 32) {
        SetIntAttribute(GLX_DEPTH_SIZE, 24);
        configs = TryChoose(display, target);
    }
    if (configs.empty() && DepthBitCount() >= 24) {
        SetIntAttribute(GLX_DEPTH_SIZE, 16);
        configs = TryChoose(display, target);
    }
    if (configs.empty() && ColorBitCount() >= 24) {
        SetIntAttribute(GLX_BUFFER_SIZE, 16);
        configs = TryChoose(display, target);
    }
    if (configs.empty()) {
        // Colour and depth return to the full wish here, because this attempt gives up the caveat
        // instead: slow or non-conformant configurations are now accepted.
        SetIntAttribute(GLX_BUFFER_SIZE, ColorBitCount());
        SetIntAttribute(GLX_DEPTH_SIZE, DepthBitCount());
        RemoveIntAttribute(GLX_CONFIG_CAVEAT);
        configs = TryChoose(display, target);
    }
    return configs;
}

GLXFBConfig TGLXContext::ChooseDrawableConfig(Display* display, const TTarget& target,
                                              bool window) {
    const bool stereo = ContextFlags().Contains(rcfStereo);
    // A pixmap has one buffer: a double-buffered configuration would draw into a back buffer
    // nobody ever sees.
    const bool doubleBuffered = window && ContextFlags().Contains(rcfDoubleBuffered);
    // Shared by both attempts below: ChooseConfigs appends to the list and lowers it, so the last
    // resort has to rebuild it from the start. Stereo and double buffering are stated even when
    // off, which makes them requirements that no fallback relaxes.
    auto layout = [&] {
        ClearIntAttributes();
        AppendIntAttribute(GLX_DRAWABLE_TYPE, window ? GLX_WINDOW_BIT : GLX_PIXMAP_BIT);
        AppendIntAttribute(GLX_STEREO, stereo ? 1 : 0);
        AppendIntAttribute(GLX_DOUBLEBUFFER, doubleBuffered ? 1 : 0);
    };
    layout();
    std::vector<GLXFBConfig> configs = ChooseConfigs(display, target);
    if (!configs.empty()) {
        // The comparison relies on the enumerator order: aa2x and everything after it ask for
        // samples, and their best match is taken as it is.
        if (!MultisampleAvailable(display, target.Screen) || AntiAliasing() >= aa2x)
            return configs.front();
        // No multisampling was asked for: the first configuration without sample buffers, else
        // the last one looked at.
        for (GLXFBConfig config : configs)
            if (ConfigAttrib(display, config, GLX_SAMPLE_BUFFERS) == 0) return config;
        return configs.back();
    }
    // Last resort: any configuration with the wished buffer layout, whatever its bit counts.
    layout();
    configs = TryChoose(display, target);
    return configs.empty() ? nullptr : configs.front();
}

// Runs the same choice as PlatformCreate does for a window, but with no visual to match yet and on
// the default screen. It creates nothing on the server; it only rewrites this object's attribute
// list.
TGLXContext::TWindowVisual TGLXContext::ChooseWindowVisual() {
    EnsureLibraries();
    Display* display = X11Display();
    RequireGLX13(display, "GLX 1.3 or later is required");
    TTarget target;
    target.Screen = DefaultScreen(display);
    GLXFBConfig config = ChooseDrawableConfig(display, target, true);
    if (!config) throw EOSError("No GLX framebuffer configuration fits the context's wishes");
    XVisualInfo wanted{};
    wanted.visualid = static_cast<VisualID>(ConfigAttrib(display, config, GLX_VISUAL_ID));
    int n = 0;
    XVisualInfo* info = XGetVisualInfo(display, VisualIDMask, &wanted, &n);
    if (!info || n < 1) throw EOSError("The chosen GLX framebuffer configuration has no visual");
    TWindowVisual result;
    result.Screen = info->screen;
    result.VisualID = info->visualid;
    result.Depth = info->depth;
    XFree(info);
    return result;
}

// The wishes are copied to a temporary context of this class, so the argument may be of any
// context class and is not changed. A wish that affects the choice must be copied here too, or the
// window may get a visual that the later context does not fit.
TGLXContext::TWindowVisual TGLXContext::ChooseWindowVisualFor(const TGLContext& wishes) {
    TGLXContext probe;
    probe.SetColorBitCount(wishes.ColorBitCount());
    probe.SetAlphaBitCount(wishes.AlphaBitCount());
    probe.SetDepthBitCount(wishes.DepthBitCount());
    probe.SetStencilBitCount(wishes.StencilBitCount());
    probe.SetAccumBitCount(wishes.AccumBitCount());
    probe.SetAuxBufferCount(wishes.AuxBufferCount());
    probe.SetAntiAliasing(wishes.AntiAliasing());
    probe.SetContextFlags(wishes.ContextFlags());
    return probe.ChooseWindowVisual();
}

void TGLXContext::CreateGLXContext(Display* display, GLXFBConfig config, const char* failure) {
    // Held from picking the partner until this context is listed, so that another thread cannot
    // destroy the partner in between.
    TGLContextListLock lock(*ContextManager);
    TGLXContext* partner = gLiveContexts.empty() ? nullptr : gLiveContexts.front();
    GLXContext context = nullptr;
    if (partner) {
        TX11ErrorTrap trap(display);
        context = glXCreateNewContext(display, config, GLX_RGBA_TYPE,
                                      partner->mGLXContext, True);
        // A handle can come back even though the server reported an error. It is destroyed and
        // nulled, so that the second attempt runs under a fresh trap.
        if (trap.Failed() && context) {
            glXDestroyContext(display, context);
            context = nullptr;
        }
    }
    if (context) {
        mShareGroupID = partner->mShareGroupID;
    } else {
        // Nobody to share with, or a partner the driver refuses (another screen, an indirect
        // context): this context starts a group of its own.
        TX11ErrorTrap trap(display);
        context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
        if (trap.Failed() || !context) {
            if (context) glXDestroyContext(display, context);
            throw EOSError(std::string(failure) +
                           (trap.ErrorText().empty() ? "" : ": " + trap.ErrorText()));
        }
        mShareGroupID = gNextShareGroupID++;
    }
    mGLXContext = context;
    // Listed only once mGLXContext is set, because a later creation passes the front entry's
    // handle to GLX as its partner.
    gLiveContexts.push_back(this);
}

bool TGLXContext::DestroyGLXContext(Display* display) {
    TGLContextListLock lock(*ContextManager);
    if (!mGLXContext) return true;
    // Leaves the list before the handle goes, so no later creation can pick this context as its
    // partner. Having no context counts as success, which makes a repeated call harmless.
    std::erase(gLiveContexts, this);
    TX11ErrorTrap trap(display);
    glXDestroyContext(display, mGLXContext);
    mGLXContext = nullptr;
    return !trap.Failed();
}

void TGLXContext::TakeConfig(Display* display, GLXFBConfig config) {
    mFBConfigID = ConfigAttrib(display, config, GLX_FBCONFIG_ID);
    SetAcceleration(ConfigAttrib(display, config, GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG
                        ? haSoftware
                        : haHardware);
    TGLContextListLock lock(*ContextManager);
    // Drops the remembered configuration, so the mark no longer matches the ID just stored when
    // the next activation passes it to ReadGLPropertiesOnActivation.
    gLastRead.config = 0;
}

void TGLXContext::PlatformCreate(TGLDeviceHandle device) {
    EnsureLibraries();
    Display* display = X11Display();
    RequireGLX13(display, "GLX 1.3 or later is required");

    TTarget target;
    bool window = false;
    {
        TX11ErrorTrap trap(display);
        XWindowAttributes attributes{};
        // Tells a window from a pixmap by asking: the attribute query succeeds only for windows.
        // For a window the configuration must have that window's own visual; for a pixmap only the
        // depth is known. Handle 0 is refused without asking the server.
        if (device != 0 && XGetWindowAttributes(display, device, &attributes) && !trap.Failed()) {
            window = true;
            target.Screen = XScreenNumberOfScreen(attributes.screen);
            target.Visual = XVisualIDFromVisual(attributes.visual);
        } else {
            // A pixmap has just made the window query fail; that error must not count against the
            // geometry query.
            trap.Clear();
            Window root = 0;
            int x = 0, y = 0;
            unsigned width = 0, height = 0, border = 0, depth = 0;
            if (device == 0 ||
                !XGetGeometry(display, device, &root, &x, &y, &width, &height, &border, &depth) ||
                trap.Failed())
                throw EOSError("Invalid drawable " + Hex(device) + ": not a window or pixmap");
            target.Depth = static_cast<int>(depth);
            // Each screen has its own root window, so the root that the server reports identifies
            // the pixmap's screen.
            for (int s = 0; s < ScreenCount(display); ++s)
                if (RootWindow(display, s) == root) target.Screen = s;
        }
    }

    GLXFBConfig config = ChooseDrawableConfig(display, target, window);
    if (!config)
        throw EOSError("No GLX framebuffer configuration fits the context's wishes on drawable " +
                       Hex(device));

    CreateGLXContext(display, config, "Cannot create the GLX context");
    if (window) {
        // A window is a GLX drawable as it is; wrapping it in a GLXWindow would allow only one
        // context per window and fail when the window goes first.
        mDrawable = device;
        mDrawableKind = dkWindow;
    } else {
        TX11ErrorTrap trap(display);
        GLXPixmap pixmap = glXCreatePixmap(display, config, device, nullptr);
        if (trap.Failed() || !pixmap) {
            // The text is copied before the cleanup calls, which run under the same trap. The
            // context made above must be undone too, as no drawable exists for it.
            const std::string text = trap.ErrorText();
            if (pixmap) glXDestroyPixmap(display, pixmap);
            DestroyGLXContext(display);
            throw EOSError("Cannot create the GLX pixmap for " + Hex(device) +
                           (text.empty() ? "" : ": " + text));
        }
        mDrawable = pixmap;
        mDrawableKind = dkPixmap;
    }
    TakeConfig(display, config);
}

void TGLXContext::PlatformCreateOffscreen(TGLDeviceHandle, std::int32_t width, std::int32_t height) {
    EnsureLibraries();
    Display* display = X11Display();
    RequireGLX13(display, "GLX 1.3 pbuffer support required.");

    TTarget target;
    target.Screen = DefaultScreen(display);
    ClearIntAttributes();
    AppendIntAttribute(GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT);
    std::vector<GLXFBConfig> configs = ChooseConfigs(display, target);
    if (configs.empty()) throw Exception("Format not supported for pbuffer operation.");
    GLXFBConfig config = configs.front();

    // Checked after the configuration, so an unsupported format is reported before a bad size; a
    // width of 0 gets this message.
    if (width < 1 || height < 1) throw Exception("Unabled to create pbuffer.");
    // Pairs ended by 0. GLX_LARGEST_PBUFFER at 0 makes the creation fail when memory is short
    // rather than return a smaller buffer, and GLX_PRESERVED_CONTENTS at 1 asks for the contents
    // to be kept.
    const int attributes[] = {GLX_PBUFFER_WIDTH,  width, GLX_PBUFFER_HEIGHT,     height,
                              GLX_LARGEST_PBUFFER, 0,    GLX_PRESERVED_CONTENTS, 1,
                              0};
    GLXPbuffer pbuffer = 0;
    {
        TX11ErrorTrap trap(display);
        pbuffer = glXCreatePbuffer(display, config, attributes);
        if (trap.Failed() || !pbuffer) {
            if (pbuffer) glXDestroyPbuffer(display, pbuffer);
            throw Exception("Unabled to create pbuffer.");
        }
    }
    // Here the drawable comes first, so a failed context has to take the pbuffer with it. The
    // members are still unset at this point, and PlatformDestroy could not find it.
    try {
        CreateGLXContext(display, config, "Unabled to create pbuffer's RC.");
    } catch (const EOSError&) {
        TX11ErrorTrap trap(display);
        glXDestroyPbuffer(display, pbuffer);
        throw Exception("Unabled to create pbuffer's RC.");
    }
    mDrawable = pbuffer;
    mDrawableKind = dkPbuffer;
    TakeConfig(display, config);
}

void TGLXContext::PlatformMakeCurrent() {
    Display* display = X11Display();
    if (mDrawableKind == dkWindow) {
        // A window another client destroyed is refused here, as BadDrawable: Mesa's software
        // rasteriser, asked to bind it, takes the failed size query's garbage for the window's
        // size and clears buffers of that size (minutes of memset, or worse) before any error.
        TX11ErrorTrap trap(display);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, mDrawable, &attributes) || trap.Failed()) {
            char message[64];
            std::snprintf(message, sizeof message, "Context activation failed: %X", 9u);
            throw EGLContext(message);
        }
    }
    {
        TX11ErrorTrap trap(display);
        const bool done = glXMakeContextCurrent(display, mDrawable, mDrawable,
                                                mGLXContext);
        if (!done || trap.Failed()) {
            char message[64];
            std::snprintf(message, sizeof message, "Context activation failed: %X",
                          static_cast<unsigned>(trap.ErrorCode()));
            throw EGLContext(message);
        }
    }
    {
        // The properties are process-wide; activations on several threads take turns here.
        TGLContextListLock lock(*ContextManager);
        ReadGLPropertiesOnActivation(gLastRead, mFBConfigID, abGLX);
    }
    // Hints act on the current context, so this has to follow the binding. The HQ modes request
    // the same sample counts as the plain ones and differ in this filter hint, whose enum comes
    // from the NV extension.
    if ((AntiAliasing() == aa2xHQ || AntiAliasing() == aa4xHQ) && GL_ARB_multisample &&
        GL_NV_multisample_filter_hint)
        glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST);
}

void TGLXContext::PlatformReleaseCurrent() {
    Display* display = X11Display();
    TX11ErrorTrap trap(display);
    if (!glXMakeContextCurrent(display, 0, 0, nullptr) || trap.Failed())
        throw Exception("Context deactivation failed");
}

void TGLXContext::PresentFrame() {
    if (mDrawableKind != dkWindow || !ContextFlags().Contains(rcfDoubleBuffered)) return;
    glXSwapBuffers(X11Display(), mDrawable);
}

void TGLXContext::PlatformShare(TGLContext* other) {
    auto* x = dynamic_cast<TGLXContext*>(other);
    // GLX decides sharing at creation; a context outside this one's group cannot join it now.
    if (!x || x->mShareGroupID != mShareGroupID) throw Exception("Incompatible contexts");
}

// Deletes the context first, then the drawable made for it. A window belongs to the caller and is
// left alone, so only the pbuffer and pixmap kinds are destroyed.
void TGLXContext::PlatformDestroy() {
    Display* display = X11Display();
    const bool deleteFailed = !DestroyGLXContext(display);
    {
        // The drawable goes whatever became of the context; errors here mean it is gone already.
        TX11ErrorTrap trap(display);
        if (mDrawableKind == dkPbuffer) glXDestroyPbuffer(display, mDrawable);
        if (mDrawableKind == dkPixmap) glXDestroyPixmap(display, mDrawable);
    }
    mDrawable = 0;
    mDrawableKind = dkNone;
    mFBConfigID = 0;
    mShareGroupID = 0;
    // Raised last, so the object is already back in its empty state when the caller sees the
    // exception.
    if (deleteFailed) throw EGLContext("Delete context failed");
}

}  // namespace tovaro
