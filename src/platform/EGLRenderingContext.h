// The off-screen rendering context that needs no X server: an OpenGL context made through EGL on a
// display of no window system (Mesa's surfaceless platform, else the first EGL device).
//
// TEGLRenderingContext implements the platform hooks of TGLContext for off-screen use only: it
// renders into an EGL pbuffer of its own. The configuration is chosen from the context's wishes
// with the same attribute-list steps as the GLX context (fewer samples, less depth, less colour,
// then without the caveat requirement), and creation fails with the same words. EGL has no
// accumulation or auxiliary buffers: a context wishing for them is refused and says so. Like GLX,
// EGL shares objects only when a context is created, so every context is created sharing with
// the oldest live EGL context; sharing later only checks that two contexts are in the same group.
//
// libEGL is loaded on first use; a machine without it still runs everything on GLX, and creating
// a context here then raises EOSError naming what is missing. Instances are created by the
// context manager, which gives this class off-screen contexts when there is no X display or when
// TOVARO_GL_PLATFORM asks for EGL (platform/GLPlatform.h), and owned by whoever asked for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tovaro/gl/GLContext.h>
#include <tovaro/gl/GLTypes.h>
#include <tovaro/platform/IntAttributeList.h>

namespace tovaro {

class TEGLRenderingContext : public TGLContext {
    TOVARO_CLASS(TEGLRenderingContext)
public:
    TEGLRenderingContext();
    ~TEGLRenderingContext() override;

    bool HasPlatformContext() const override { return mContext != nullptr; }
    // A pbuffer has nothing to show.
    void PresentFrame() override {}

    // (key, value) pairs for eglChooseConfig, always ending with a single EGL_NONE.
    const std::vector<int>& IntAttributeList() const { return mIntAttributes.Values(); }
    void ClearIntAttributes() { mIntAttributes.Clear(); }
    void AppendIntAttribute(int key, int value) { mIntAttributes.Append(key, value); }
    // Replaces the value of the first pair with the key, or appends the pair.
    void SetIntAttribute(int key, int value) { mIntAttributes.Set(key, value); }
    // Removes the first pair with the key.
    void RemoveIntAttribute(int key) { mIntAttributes.Remove(key); }

    // EGL_CONFIG_ID of the configuration in use; 0 while there is no platform context.
    int ConfigID() const { return mConfigID; }

protected:
    void PlatformMakeCurrent() override;
    void PlatformReleaseCurrent() override;
    // EGL has no window system here: raises EOSError.
    void PlatformCreate(TGLDeviceHandle device) override;
    void PlatformCreateOffscreen(TGLDeviceHandle device, std::int32_t width,
                                 std::int32_t height) override;
    void PlatformShare(TGLContext* other) override;
    void PlatformDestroy() override;

private:
    // The configurations matching the attribute list, best first, at most 32.
    std::vector<EGLConfig> TryChoose(EGLDisplay display);
    // The choice with its fallbacks, each step keeping what the earlier ones lowered.
    std::vector<EGLConfig> ChooseConfigs(EGLDisplay display);
    void CreateEGLContext(EGLDisplay display, EGLConfig config);
    // False when EGL refused the deletion; the context is forgotten either way.
    bool DestroyEGLContext(EGLDisplay display);

    // The process's display of no window system, kept from creation so that a context can always
    // be released and destroyed where it was made.
    EGLDisplay mDisplay = nullptr;
    EGLRenderContext mContext = nullptr;
    EGLSurface mSurface = nullptr;
    int mConfigID = 0;
    // Contexts with the same id see the same GL objects.
    std::uint64_t mShareGroupID = 0;
    TIntAttributeList mIntAttributes;
};

// Empty when an EGL display without a window system can be had (loading libEGL and initialising
// the display on first call); otherwise what is missing, e.g. "libEGL.so.1: cannot open shared
// object file: No such file or directory".
std::string EGLUnavailableReason();

}  // namespace tovaro
