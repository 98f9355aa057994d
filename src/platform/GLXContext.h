// The rendering context of this platform: an OpenGL context made through GLX on the process's X
// display connection.
//
// TGLXContext implements the platform hooks of TGLContext. The device it is created on is an X
// drawable: a window (rendered to directly) or a pixmap (through a GLX pixmap); an off-screen
// context renders into a GLX pbuffer of its own. The framebuffer configuration is chosen from
// the context's wishes with an attribute list that is lowered step by step when nothing
// matches. GLX shares objects only when a context is created, so every context is created
// sharing with a live context of the process; sharing later only checks that two contexts are
// in the same share group.
//
// Instances are created by the context manager (the class registers itself at start-up) and
// owned by whoever asked for them. A window must be created with the visual this class chooses
// (ChooseWindowVisual) and must outlive the context, which is destroyed first: X has no hook
// that would tell us before a parent window takes it away.
#pragma once

#include <cstdint>
#include <vector>

#include <tovaro/gl/GLContext.h>
#include <tovaro/gl/GLTypes.h>
#include <tovaro/platform/IntAttributeList.h>

namespace tovaro {

class TGLXContext : public TGLContext {
    TOVARO_CLASS(TGLXContext)
public:
    TGLXContext();
    ~TGLXContext() override;

    bool HasPlatformContext() const override { return mGLXContext != nullptr; }
    // Swaps buffers of a double-buffered window context; other contexts show nothing.
    void PresentFrame() override;

    // The visual a window needs so that this context can be created on it: that of the
    // framebuffer configuration the wishes lead to. Raises EOSError when none fits.
    struct TWindowVisual {
        int Screen = 0;
        unsigned long VisualID = 0;
        int Depth = 0;
    };
    TWindowVisual ChooseWindowVisual();
    // The same for the wishes of any context, for a viewer that must create its window before
    // the context it will render with exists.
    static TWindowVisual ChooseWindowVisualFor(const TGLContext& wishes);

    // (key, value) pairs for glXChooseFBConfig, always ending with a single 0 (None).
    const std::vector<int>& IntAttributeList() const { return mIntAttributes.Values(); }
    void ClearIntAttributes() { mIntAttributes.Clear(); }
    void AppendIntAttribute(int key, int value) { mIntAttributes.Append(key, value); }
    // Replaces the value of the first pair with the key, or appends the pair.
    void SetIntAttribute(int key, int value) { mIntAttributes.Set(key, value); }
    // Removes the first pair with the key.
    void RemoveIntAttribute(int key) { mIntAttributes.Remove(key); }

    // The GLX drawable the context renders to (the window itself, a GLX pixmap or the pbuffer);
    // 0 while there is no platform context.
    unsigned long Drawable() const { return mDrawable; }
    // GLX_FBCONFIG_ID of the configuration in use; 0 while there is no platform context.
    int FBConfigID() const { return mFBConfigID; }
    bool IsOffscreen() const { return mDrawableKind == dkPbuffer; }

protected:
    void PlatformMakeCurrent() override;
    void PlatformReleaseCurrent() override;
    void PlatformCreate(TGLDeviceHandle device) override;
    void PlatformCreateOffscreen(TGLDeviceHandle device, std::int32_t width,
                                 std::int32_t height) override;
    void PlatformShare(TGLContext* other) override;
    void PlatformDestroy() override;

private:
    enum TDrawableKind : std::uint8_t { dkNone, dkWindow, dkPixmap, dkPbuffer };

    // What a configuration must match besides the attribute list: the visual of the window or
    // the depth of the pixmap it will render to.
    struct TTarget {
        int Screen = 0;
        unsigned long Visual = 0;
        int Depth = 0;
    };

    // The configurations matching the attribute list and the target, best first, at most 32.
    std::vector<GLXFBConfig> TryChoose(Display* display, const TTarget& target);
    // The choice with its fallbacks: fewer samples, less depth, less colour, then without
    // the full-acceleration requirement.
    std::vector<GLXFBConfig> ChooseConfigs(Display* display, const TTarget& target);
    // The configuration for a window or pixmap: ChooseConfigs with the sample-buffer rule, then
    // a last try with the least the wishes may lower to. Null when nothing fits.
    GLXFBConfig ChooseDrawableConfig(Display* display, const TTarget& target, bool window);
    bool MultisampleAvailable(Display* display, int screen) const;
    // Creates the GLX context sharing with a live context of the process when one will share.
    void CreateGLXContext(Display* display, GLXFBConfig config, const char* failure);
    void TakeConfig(Display* display, GLXFBConfig config);
    // False when the server reported an error for the deletion; the context is gone either way.
    bool DestroyGLXContext(Display* display);

    GLXContext mGLXContext = nullptr;
    unsigned long mDrawable = 0;
    TDrawableKind mDrawableKind = dkNone;
    int mFBConfigID = 0;
    // Contexts with the same id see the same GL objects; ids come from the creation that
    // started the group.
    std::uint64_t mShareGroupID = 0;
    TIntAttributeList mIntAttributes;
};

}  // namespace tovaro
