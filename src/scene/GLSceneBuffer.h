// TGLSceneBuffer: the part of a viewer that owns one rendering context and produces frames in
// it. It creates the context through the context manager with the pixel-format wishes its
// settings imply, applies the per-frame OpenGL state (depth test, culling, lighting, fog, shade
// model, background), sets up projection and view from its camera, lets the camera's scene send
// its lights and draw its tree, presents the frame and counts the frame rate.
//
// Owned by its viewer (the window control, the full-screen viewer, the off-screen viewers),
// which only drives it. The buffer owns its context and its fog settings; the camera is a plain
// reference, and the buffer registers with the camera's scene (which shares display lists and
// textures between the contexts of its buffers) for as long as it renders that scene.
//
// Reading a frame back: RenderFrameTo renders one frame like RenderFrame and reads the finished
// picture into a TGLBitmap32 before presenting it, from the buffer that was drawn (GL_BACK when
// double-buffered). Reading after the swap is not reliable: under Xvfb the front buffer of a
// window reads back black.
//
// Picking: PixelRay gives the world ray under a pixel of the viewport and PickAt the nearest
// object it hits, following the camera's projection and view as they stand when called (no frame
// needs to have been rendered). Pixels are counted from the top-left corner of the viewport, x to
// the right and y down, as window systems and picture files count them (RenderFrameTo's bitmap
// starts at the bottom row: pixel (x, y) is its row height - 1 - y); the ray passes through the
// pixel's centre.
//
// Blank frames: a buffer without a camera, or whose camera is in no scene (SetCamera refuses such
// a camera), clears to BackgroundColor and draws nothing, without an error; and a scene without a
// shining light draws every lit object black (OpenGL's lighting with no light but the global
// ambient). Both are what a frame is meant to do; programs that expect a picture should check
// Camera() and the scene's lights (TGLScene::LightInSlot) themselves.
//
// OpenGL error checking (GLErrorCheck): glGetError after each object of the tree is drawn and
// after each step of the frame, and the first error raised as EOpenGLError naming the object
// (name and class) or the step, and the frame number. It is off unless the environment variable
// TOVARO_GL_CHECK is "1" when the buffer is made, or SetGLErrorCheck turns it on; it belongs to
// the program running, not to the scene, so it is not a stored property.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <tovaro/base/Events.h>
#include <tovaro/component/Set.h>
#include <tovaro/core/GLStateCache.h>
#include <tovaro/core/GLUpdateAbleObject.h>
#include <tovaro/gl/GLContext.h>
#include <tovaro/materials/GLColor.h>
#include <tovaro/scene/FrameRateMeter.h>
#include <tovaro/scene/GLFogEnvironment.h>
#include <tovaro/scene/GLScene.h>

namespace tovaro {

class TGLCamera;
class TGLObjectEffect;
class TGLBitmap32;

enum TContextOption : uint8_t {
    roDoubleBuffer,
    roStencilBuffer,
    roRenderToWindow,
    roTwoSideLighting,
    roStereo,
    roDestinationAlpha,
    roNoColorBuffer,
};
using TContextOptions = TSet<TContextOption, uint8_t>;
inline constexpr const char* kContextOptionNames[] = {"roDoubleBuffer",    "roStencilBuffer", "roRenderToWindow",
                                                      "roTwoSideLighting", "roStereo",        "roDestinationAlpha",
                                                      "roNoColorBuffer"};

enum TGLDepthPrecision : uint8_t { dpDefault, dp16bits, dp24bits, dp32bits };
enum TGLColorDepth : uint8_t { cdDefault, cd8bits, cd16bits, cd24bits };
enum TGLShadeModel : uint8_t { smDefault, smSmooth, smFlat };
inline constexpr const char* kAntiAliasingNames[] = {"aaDefault", "aaNone", "aa2x", "aa2xHQ", "aa4x", "aa4xHQ"};
inline constexpr const char* kDepthPrecisionNames[] = {"dpDefault", "dp16bits", "dp24bits", "dp32bits"};
inline constexpr const char* kColorDepthNames[] = {"cdDefault", "cd8bits", "cd16bits", "cd24bits"};
inline constexpr const char* kShadeModelNames[] = {"smDefault", "smSmooth", "smFlat"};

// What QueryLimit reads; the values 0 to 25 are stored in this order.
enum TLimitKind : uint8_t {
    lkClipPlanes,
    lkEvalOrder,
    lkLights,
    lkListNesting,
    lkModelViewStack,
    lkNameStack,
    lkPixelMapTable,
    lkProjectionStack,
    lkTextureSize,
    lkTextureStack,
    lkViewportDims,
    lkAccumAlphaBits,
    lkAccumBlueBits,
    lkAccumGreenBits,
    lkAccumRedBits,
    lkAlphaBits,
    lkAuxBuffers,
    lkBlueBits,
    lkGreenBits,
    lkRedBits,
    lkIndexBits,
    lkStereo,
    lkDoubleBuffer,
    lkSubpixelBits,
    lkDepthBits,
    lkStencilBits,
};

inline constexpr TContextOptions kDefaultContextOptions{roDoubleBuffer, roRenderToWindow};

// What TGLSceneBuffer::PickAt found under a pixel.
struct TPickResult {
    // The nearest visible object the ray hits (the scene's FirstRayHit), or null for nothing.
    TGLBaseSceneObject* object = nullptr;
    TVec4f point{0, 0, 0, 1};   // where, in world coordinates (w 1)
    TVec4f normal{0, 0, 0, 0};  // the surface's normal there, of unit length (w 0); zero when the
                                // object gives none
    float distance = 0;         // from the ray's start (the eye for a perspective camera) to point
};

class TGLSceneBuffer : public TGLUpdateAbleObject, public IGLSceneBuffer {
    TOVARO_CLASS(TGLSceneBuffer)
public:
    // owner is the viewer; it is asked nothing but whether it is a component in design mode.
    explicit TGLSceneBuffer(TComponent* owner);
    ~TGLSceneBuffer() override;

    // ---- Context ----
    // Creates the context on device (an X drawable; none for an off-screen context, which gets
    // the viewport's size). "Failed to create RenderingContext." without a context class; the
    // platform's errors propagate and leave the buffer without context.
    void CreateRenderingContext(TGLDeviceHandle device, bool offscreen);
    // Gives context the pixel-format wishes of the current settings, as CreateRenderingContext
    // does for the context it makes: a window viewer needs them to pick its window's visual
    // before that context exists.
    void SetUpContextWishes(TGLContext& context) const;
    // Frees the context and unregisters from the camera's scene.
    void DestroyRenderingContext();
    TGLContext* RenderingContext() const { return mContext.get(); }
    // Each side at least 1; with a context, the GL viewport follows at once.
    void ResizeViewport(int32_t width, int32_t height);
    void SetViewportRect(int32_t left, int32_t top, int32_t width, int32_t height);
    const TRectangle& Viewport() const { return mViewport; }

    // ---- Frames ----
    // One frame: nothing without a context or while rendering; errors raised by OpenGL abandon
    // the frame (EOpenGLError) with the context released.
    void RenderFrame();
    // RenderFrame that also reads the finished frame into bitmap before it is presented: the
    // viewport's width (rounded up to a multiple of 4 by the bitmap) by its height, RGBA, first
    // row the bottom row of the frame. The bitmap is left as it was when no frame was drawn.
    void RenderFrameTo(TGLBitmap32& bitmap);
    void DrawScene(const TRectangle& viewport, int32_t resolution);
    void SetUpViewMatrices(const TRectangle& viewport, int32_t resolution);
    void ApplyContextSettings();
    void ClearFrame();
    // The context must be current.
    int32_t QueryLimit(TLimitKind kind);
    bool IsRendering() const { return mRendering; }

    float FrameRate() const { return mFrameRate.Rate(); }
    void ResetFrameRate();
    int32_t FrameCount() const { return mFrameRate.FrameCount(); }
    // Objects that drew themselves (visible and not culled) in the last frame; the scene sets it
    // after each traversal.
    int32_t ObjectsDrawn() const { return mObjectsDrawn; }
    void SetObjectsDrawn(int32_t value) { mObjectsDrawn = value; }
    // Frames begun in this buffer's life, the one being rendered included; unlike FrameCount it
    // is never reset, so a frame number in a message stays meaningful.
    int64_t FrameNumber() const { return mFrameNumber; }

    // ---- Picking ----
    // The world ray through the centre of pixel (x, y) of the viewport, counted from its
    // top-left corner: the camera's ViewRay(Viewport(), 96, x + 0.5, y + 0.5). rayStart has w 1,
    // rayVector is of unit length with w 0. False, with the outputs untouched, without a camera
    // in a scene and for csOrtho2D and csCustom cameras. Pixels outside the viewport give the
    // rays of the same projection continued beyond its edges.
    bool PixelRay(int32_t x, int32_t y, TVec4f& rayStart, TVec4f& rayVector) const;
    // The nearest visible object of the camera's scene under pixel (x, y), with the world point,
    // the normal and the distance; a result with a null object when the ray hits nothing or there
    // is no ray (see PixelRay).
    TPickResult PickAt(int32_t x, int32_t y) const;

    // ---- OpenGL error checking ----
    bool GLErrorCheck() const { return mGLErrorCheck; }
    void SetGLErrorCheck(bool value) { mGLErrorCheck = value; }
    // TOVARO_GL_CHECK=1 in the environment: the initial GLErrorCheck of every buffer.
    static bool GLErrorCheckFromEnvironment();
    // With GLErrorCheck on: raises EOpenGLError when an error is pending, naming what was just
    // done ("drawing Sphere1 (TSphere)", "the camera set-up") and the frame number.
    void CheckGLError(const char* after) const;
    // The error the checking raises: OpenGL error "invalid value" after <after> in frame <frame>.
    [[noreturn]] static void RaiseCheckedGLError(std::uint32_t code, const std::string& after, int64_t frame);

    // ---- Camera ----
    TGLCamera* Camera() const { return mCamera; }
    // A camera outside any scene is not taken. The buffer registers with the camera's scene at
    // the next RenderFrame.
    void SetCamera(TGLCamera* value);

    // What the last SetUpViewMatrices left: the view matrix as read back from OpenGL and the
    // camera's world position.
    const TMat4f& ModelViewMatrix() const { return mModelViewMatrix; }
    const TVec4f& CameraPosition() const { return mCameraPosition; }
    int32_t RenderDPI() const { return mRenderDPI; }
    const TGLCachedStates& EnabledStates() const { return mStates; }
    // Frame-end effects gathered while the tree is drawn; the scene empties and draws them.
    std::vector<TGLObjectEffect*>& AfterRenderEffects() { return mAfterRenderEffects; }

    // ---- Settings ----
    TGLFogEnvironment* FogEnvironment() const { return mFogEnvironment.get(); }
    void SetFogEnvironment(const TGLFogEnvironment* value);
    TColor BackgroundColor() const { return mBackgroundColor; }
    void SetBackgroundColor(TColor value);
    // The colour as a vector (red, green, blue in 0..1; alpha is not kept): the plain TColor
    // nearest to it (ColorFromVector).
    void SetBackgroundColor(const TVec4f& colour) { SetBackgroundColor(ColorFromVector(colour)); }
    TContextOptions ContextOptions() const { return mContextOptions; }
    void SetContextOptions(TContextOptions value);
    bool DepthTest() const { return mDepthTest; }
    void SetDepthTest(bool value);
    bool FaceCulling() const { return mFaceCulling; }
    void SetFaceCulling(bool value);
    bool FogEnable() const { return mFogEnable; }
    void SetFogEnable(bool value);
    bool Lighting() const { return mLighting; }
    void SetLighting(bool value);
    TGLAntiAliasing AntiAliasing() const { return mAntiAliasing; }
    void SetAntiAliasing(TGLAntiAliasing value);
    TGLDepthPrecision DepthPrecision() const { return mDepthPrecision; }
    void SetDepthPrecision(TGLDepthPrecision value);
    TGLColorDepth ColorDepth() const { return mColorDepth; }
    void SetColorDepth(TGLColorDepth value);
    TGLShadeModel ShadeModel() const { return mShadeModel; }
    void SetShadeModel(TGLShadeModel value);

    // ---- Events ----
    const TNotifyEvent& OnChange() const { return mOnChange; }
    void SetOnChange(const TNotifyEvent& handler) { mOnChange = handler; }
    const TNotifyEvent& OnStructuralChange() const { return mOnStructuralChange; }
    void SetOnStructuralChange(const TNotifyEvent& handler) { mOnStructuralChange = handler; }
    const TNotifyEvent& OnPrepareContext() const { return mOnPrepareContext; }
    void SetOnPrepareContext(const TNotifyEvent& handler) { mOnPrepareContext = handler; }
    const TNotifyEvent& BeforeRender() const { return mBeforeRender; }
    void SetBeforeRender(const TNotifyEvent& handler) { mBeforeRender = handler; }
    const TNotifyEvent& PostRender() const { return mPostRender; }
    void SetPostRender(const TNotifyEvent& handler) { mPostRender = handler; }
    const TNotifyEvent& AfterRender() const { return mAfterRender; }
    void SetAfterRender(const TNotifyEvent& handler) { mAfterRender = handler; }

    // Fires OnChange; nothing else.
    void SignalChange(TObject* sender) override;
    void SignalStructuralChange();

    // IGLSceneBuffer: a change in the scene shown is a change of the buffer.
    void SceneChanged(TGLScene* scene) override { SignalChange(scene); }
    TGLContext* BufferContext() const override { return mContext.get(); }

    // For tests of the frame-rate arithmetic: the frequency the counter ticks at.
    static int64_t CounterFrequency();

private:
    void DoRenderFrame(TGLBitmap32* readBack);
    void ReadFrame(TGLBitmap32& bitmap);
    void UpdateFrameRate();
    // Fires an event of the render family when set and the owner is not being designed.
    void FireRenderEvent(const TNotifyEvent& event);
    void SetSignalling(bool& field, bool value);
    void ClearCamera();

    TGLCachedStates mStates;
    bool mRendering = false;
    std::unique_ptr<TGLContext> mContext;
    std::vector<TGLObjectEffect*> mAfterRenderEffects;
    TMat4f mModelViewMatrix = IdentityMatrix;
    TVec4f mCameraPosition{0, 0, 0, 1};
    TRectangle mViewport{0, 0, 0, 0};
    bool mFaceCulling = true;
    bool mFogEnable = false;
    bool mLighting = true;
    bool mDepthTest = true;
    TColor mBackgroundColor = clBtnFace;
    TGLAntiAliasing mAntiAliasing = aaDefault;
    TGLDepthPrecision mDepthPrecision = dpDefault;
    TGLColorDepth mColorDepth = cdDefault;
    TContextOptions mContextOptions = kDefaultContextOptions;
    TGLShadeModel mShadeModel = smDefault;
    int32_t mRenderDPI = 96;
    std::unique_ptr<TGLFogEnvironment> mFogEnvironment;
    TGLCamera* mCamera = nullptr;
    TFrameRateMeter mFrameRate;
    int32_t mObjectsDrawn = 0;  // written by the scene after each traversal
    int64_t mFrameNumber = 0;
    bool mGLErrorCheck = GLErrorCheckFromEnvironment();
    TNotifyEvent mOnChange;
    TNotifyEvent mOnStructuralChange;
    TNotifyEvent mOnPrepareContext;
    TNotifyEvent mBeforeRender;
    TNotifyEvent mPostRender;
    TNotifyEvent mAfterRender;
};

}  // namespace tovaro
