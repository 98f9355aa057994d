/*
 * Renders the scene of one camera into an OpenGL context that the buffer owns.
 * CreateRenderingContext builds that context from the stored settings. After that, DoRenderFrame
 * makes it current, sends the settings again, clears, lets DrawScene set up matrices, lights and
 * fog before the scene draws its tree, and presents the result. Setters store a value and report
 * it: SignalChange for what the next frame picks up, SignalStructuralChange for what is fixed when
 * a context is created. The buffer registers with the camera's scene at the start of a frame and
 * unregisters when the camera, the context or the buffer itself goes. Picking uses the same
 * viewport and resolution as drawing, so a pixel leads to the object seen there.
 */
#include <tovaro/scene/GLSceneBuffer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <tovaro/base/Assert.h>
#include <tovaro/base/Exceptions.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/Properties.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLContextManager.h>
#include <tovaro/gl/GLCrossPlatform.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/gl/TexCoordRouting.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/scene/GLCamera.h>

namespace tovaro {

namespace {

// Read once when the module starts, as the frame rate divides by it at every frame.
const int64_t gCounterFrequency = [] {
    int64_t frequency = 0;
    ReadHighResFrequency(frequency);
    return frequency;
}();

// glGetError until it answers GL_NO_ERROR, at most 17 calls: errors left by code outside the
// frame must not be blamed on it.
void DrainPendingErrors() {
    // The cap keeps the loop finite where glGetError goes on answering with an error, as it may
    // when no context is current.
    for (int i = 0; i < 17; ++i)
        if (glGetError() == GL_NO_ERROR) return;
}

// Sets a flag for a scope and clears it at the end, also on error.
class TFlagScope {
public:
    // The destructor sets false instead of restoring the earlier value, so scopes on the same flag
    // must not nest: the inner one would clear it too early.
    explicit TFlagScope(bool& flag) : mFlag(flag) { mFlag = true; }
    ~TFlagScope() { mFlag = false; }

private:
    bool& mFlag;
};

// MakeCurrent for a scope, ReleaseCurrent at the end, also on error. An error of the release
// itself is only raised when nothing else is on its way out.
class TCurrentScope {
public:
    // If MakeCurrent raises, the object was never constructed, so its destructor does not run and
    // nothing is released.
    explicit TCurrentScope(TGLContext& context) : mContext(context) { mContext.MakeCurrent(); }
    // Destructors are noexcept by default, and an error of ReleaseCurrent would then end the
    // program. The count is compared with the one taken at construction, so a scope opened while
    // another exception is already unwinding still reports its own release error.
    ~TCurrentScope() noexcept(false) {
        if (std::uncaught_exceptions() > mPending) {
            try {
                mContext.ReleaseCurrent();
            } catch (...) {
            }
        } else {
            mContext.ReleaseCurrent();
        }
    }

private:
    TGLContext& mContext;
    int mPending = std::uncaught_exceptions();
};

// Indexed by TLimitKind, so the order here must be the order of that enum. The assertion below
// checks the number of entries, not their order.
constexpr GLenum kLimitQueries[] = {
    GL_MAX_CLIP_PLANES,        GL_MAX_EVAL_ORDER,     GL_MAX_LIGHTS,       GL_MAX_LIST_NESTING,
    GL_MAX_MODELVIEW_STACK_DEPTH, GL_MAX_NAME_STACK_DEPTH, GL_MAX_PIXEL_MAP_TABLE,
    GL_MAX_PROJECTION_STACK_DEPTH, GL_MAX_TEXTURE_SIZE, GL_MAX_TEXTURE_STACK_DEPTH,
    GL_MAX_VIEWPORT_DIMS,      GL_ACCUM_ALPHA_BITS,   GL_ACCUM_BLUE_BITS,  GL_ACCUM_GREEN_BITS,
    GL_ACCUM_RED_BITS,         GL_ALPHA_BITS,         GL_AUX_BUFFERS,      GL_BLUE_BITS,
    GL_GREEN_BITS,             GL_RED_BITS,           GL_INDEX_BITS,       GL_STEREO,
    GL_DOUBLEBUFFER,           GL_SUBPIXEL_BITS,      GL_DEPTH_BITS,       GL_STENCIL_BITS,
};
static_assert(std::size(kLimitQueries) == lkStencilBits + 1, "one query per limit kind");

}  // namespace

TOVARO_REGISTER_CLASS_FACTORY(TGLSceneBuffer, TGLUpdateAbleObject,
                              [](TObject* owner) -> TObject* {
                                  // An owner that is not a TComponent becomes null here. The
                                  // buffer then works without an owner, and FireRenderEvent stays
                                  // silent.
                                  return new TGLSceneBuffer(dynamic_cast<TComponent*>(owner));
                              })

TOVARO_PUBLISHED(TGLSceneBuffer) {
    using T = TGLSceneBuffer;
    props.Object("FogEnvironment", &T::FogEnvironment, &T::SetFogEnvironment)
        .Stored([](const T& b) { return !b.FogEnvironment()->IsAtDefaults(); });
    // The cast picks the setter that takes a TColor.
    props.Integer("BackgroundColor", &T::BackgroundColor, static_cast<void (T::*)(TColor)>(&T::SetBackgroundColor))
        .Idents(ColorIdents())
        .Default(clBtnFace);
    props.Set("ContextOptions", &T::ContextOptions, &T::SetContextOptions, kContextOptionNames)
        .Default(kDefaultContextOptions);
    props.Boolean("DepthTest", &T::DepthTest, &T::SetDepthTest).Default(true);
    props.Boolean("FaceCulling", &T::FaceCulling, &T::SetFaceCulling).Default(true);
    props.Boolean("FogEnable", &T::FogEnable, &T::SetFogEnable).Default(false);
    props.Boolean("Lighting", &T::Lighting, &T::SetLighting).Default(true);
    props.Enum("AntiAliasing", &T::AntiAliasing, &T::SetAntiAliasing, kAntiAliasingNames).Default(aaDefault);
    props.Enum("DepthPrecision", &T::DepthPrecision, &T::SetDepthPrecision, kDepthPrecisionNames)
        .Default(dpDefault);
    props.Enum("ColorDepth", &T::ColorDepth, &T::SetColorDepth, kColorDepthNames).Default(cdDefault);
    props.Enum("ShadeModel", &T::ShadeModel, &T::SetShadeModel, kShadeModelNames).Default(smDefault);
    props.Event("OnChange", &T::OnChange, &T::SetOnChange);
    props.Event("OnStructuralChange", &T::OnStructuralChange, &T::SetOnStructuralChange);
    // Stored(false) keeps the three render events out of the stored form, unlike the two change
    // events above.
    props.Event("BeforeRender", &T::BeforeRender, &T::SetBeforeRender).Stored(false);
    props.Event("PostRender", &T::PostRender, &T::SetPostRender).Stored(false);
    props.Event("AfterRender", &T::AfterRender, &T::SetAfterRender).Stored(false);
}

TGLSceneBuffer::TGLSceneBuffer(TComponent* owner)
    : TGLUpdateAbleObject(owner), mFogEnvironment(std::make_unique<TGLFogEnvironment>(this)) {
    ResetFrameRate();
}

TGLSceneBuffer::~TGLSceneBuffer() {
    // The scene keeps plain pointers to its buffers, so this one must leave the list before it
    // dies. With mCamera then null, DestroyRenderingContext skips its own unregistering and just
    // frees the context.
    if (mCamera && mCamera->Scene()) mCamera->Scene()->UnregisterBuffer(this);
    mCamera = nullptr;
    try {
        DestroyRenderingContext();
    } catch (...) {
        // A destructor must not throw; the context is gone either way.
    }
}

int64_t TGLSceneBuffer::CounterFrequency() { return gCounterFrequency; }

// ---- Context ----

void TGLSceneBuffer::CreateRenderingContext(TGLDeviceHandle device, bool offscreen) {
    // The old context goes first, so a failure further down never leaves the buffer drawing into
    // it.
    DestroyRenderingContext();
    // While the flag is set, a RenderFrame called from the OnPrepareContext handler returns at
    // once.
    TFlagScope rendering(mRendering);
    std::unique_ptr<TGLContext> context =
        ContextManager ? ContextManager->NewContext(offscreen ? cuOffscreen : cuOnDevice) : nullptr;
    if (!context) throw Exception("Failed to create RenderingContext.");

    // The wishes have to be set before the context is created on its device. OnPrepareContext runs
    // between the two, so its handler can still act before creation.
    SetUpContextWishes(*context);
    if (mOnPrepareContext) mOnPrepareContext(this);
    // An offscreen context takes its size from mViewport, so the viewport has to be set before
    // this call.
    if (offscreen) context->CreateOffscreen(device, mViewport.width, mViewport.height);
    else context->CreateOnDevice(device);
    // Ownership moves only after creation succeeded. If creation raises, mContext stays null and
    // frames are skipped.
    mContext = std::move(context);
    // A new context starts with OpenGL's default fog: the environment is sent again at the
    // first frame with fog on.
    mFogEnvironment->MarkChanged();

    TCurrentScope current(*mContext);
    if (!GL_VERSION_1_1) throw EOpenGLError("Need at least OpenGL version 1.1");
    glViewport(0, 0, mViewport.width, mViewport.height);
    ApplyContextSettings();
    const TVec4f background = ColorFromSystem(mBackgroundColor, 1.0f);
    glClearColor(background.x, background.y, background.z, background.w);
}

// Turns the stored options into requests on a context not yet created; changing them later has no
// effect on an existing one, which is why their setters signal a structural change.
void TGLSceneBuffer::SetUpContextWishes(TGLContext& context) const {
    TRenderContextFlags flags;
    if (mContextOptions.Contains(roDoubleBuffer)) flags.Include(rcfDoubleBuffered);
    if (mContextOptions.Contains(roStereo)) flags.Include(rcfStereo);
    context.SetContextFlags(flags);
    static constexpr int32_t kColorBits[] = {24, 8, 16, 24};
    static constexpr int32_t kDepthBits[] = {24, 16, 24, 32};
    // The mask keeps the index inside the four-entry table: a colour depth of value 2 asks for 16
    // bits. Without a colour buffer the request is 0 bits, whatever the depth says.
    context.SetColorBitCount(mContextOptions.Contains(roNoColorBuffer) ? 0 : kColorBits[mColorDepth & 3]);
    context.SetDepthBitCount(kDepthBits[mDepthPrecision & 3]);
    context.SetStencilBitCount(mContextOptions.Contains(roStencilBuffer) ? 8 : 0);
    context.SetAlphaBitCount(mContextOptions.Contains(roDestinationAlpha) ? 8 : 0);
    context.SetAccumBitCount(0);
    context.SetAuxBufferCount(0);
    context.SetAntiAliasing(mAntiAliasing);
}

void TGLSceneBuffer::DestroyRenderingContext() {
    if (!mContext) return;
    // Unregistered first, so the scene never holds the context being freed as its shared one.
    if (mCamera && mCamera->Scene()) mCamera->Scene()->UnregisterBuffer(this);
    mContext.reset();
}

void TGLSceneBuffer::ResizeViewport(int32_t width, int32_t height) {
    // A collapsed window of 0 x 0 is kept as 1 x 1, so code that divides by the width or height
    // never meets a zero from here.
    mViewport.width = std::max(width, 1);
    mViewport.height = std::max(height, 1);
    // Without a context just the size is kept; CreateRenderingContext passes it to glViewport
    // later.
    if (!mContext) return;
    TCurrentScope current(*mContext);
    glViewport(0, 0, mViewport.width, mViewport.height);
}

void TGLSceneBuffer::SetViewportRect(int32_t left, int32_t top, int32_t width, int32_t height) {
    // No OpenGL call is made here, so no context is needed; DrawScene hands the rectangle to the
    // camera's projection at the next frame.
    mViewport = TRectangle{left, top, width, height};
    SignalChange(this);
}

// ---- Frames ----

void TGLSceneBuffer::RenderFrame() { DoRenderFrame(nullptr); }

void TGLSceneBuffer::RenderFrameTo(TGLBitmap32& bitmap) { DoRenderFrame(&bitmap); }

// Draws one frame and, with a readBack bitmap, copies it out before it is presented. Does nothing
// without a context or when called from inside a frame, for example by a BeforeRender handler. An
// error leaves through the scopes, which clear the flag and release the context, and AfterRender
// is then not fired.
void TGLSceneBuffer::DoRenderFrame(TGLBitmap32* readBack) {
    if (mRendering || !mContext) return;
    if (mCamera && mCamera->Scene()) {
        mCamera->WorldMatrix();
        // Done at each frame and not in SetCamera, because DestroyRenderingContext unregisters the
        // buffer while keeping its camera; the next frame brings it back.
        mCamera->Scene()->RegisterBuffer(this);
    }
    {
        TCurrentScope current(*mContext);
        // Declared after the context scope and so destroyed before it: the flag is already clear
        // when the context is released.
        TFlagScope rendering(mRendering);
        ++mFrameNumber;
        mRenderDPI = 96;
        DrainPendingErrors();
        // The setters only store their values, so this is where a changed setting reaches OpenGL.
        ApplyContextSettings();
        const TVec4f background = ColorFromSystem(mBackgroundColor, 1.0f);
        glClearColor(background.x, background.y, background.z, background.w);
        // CheckGLError comes before RaisePendingGLError here and below: glGetError clears what it
        // reports, so the check that can name the step has to ask first.
        CheckGLError("the buffer's settings");
        RaisePendingGLError();
        ClearFrame();
        CheckGLError("clearing the frame");
        RaisePendingGLError();
        DrawScene(mViewport, 96);
        RaisePendingGLError();
        glFlush();
        if (readBack) {
            ReadFrame(*readBack);
            CheckGLError("reading the frame back");
            RaisePendingGLError();
        }
        mContext->PresentFrame();
        // Counted after PresentFrame, so the time spent presenting is part of the measured frame.
        UpdateFrameRate();
        CheckGLError("presenting the frame");
        RaisePendingGLError();
    }
    // Fired outside the block, with this frame's context scope closed and mRendering false. Unlike
    // BeforeRender and PostRender, its handler cannot rely on a current context.
    FireRenderEvent(mAfterRender);
}

void TGLSceneBuffer::ReadFrame(TGLBitmap32& bitmap) {
    bitmap.Assign(nullptr);
    bitmap.SetBitmapWidth(mViewport.width);
    bitmap.SetBitmapHeight(mViewport.height);
    // The frame was drawn into the back buffer of a double-buffered context; it is read there,
    // before the swap.
    glReadBuffer(mContext->ContextFlags().Contains(rcfDoubleBuffered) ? GL_BACK : GL_FRONT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Rows are laid out by the bitmap's own width, so they land correctly even if it differs from
    // the viewport's. RGBA pixels take 4 bytes, so the alignment of 4 adds no padding. The row
    // length goes back to 0, OpenGL's default, so that later reads are not affected.
    glPixelStorei(GL_PACK_ROW_LENGTH, bitmap.Width());
    // OpenGL delivers the bottom row first.
    glReadPixels(0, 0, mViewport.width, mViewport.height, GL_RGBA, GL_UNSIGNED_BYTE, bitmap.Data());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

void TGLSceneBuffer::UpdateFrameRate() {
    int64_t now = 0;
    ReadHighResCounter(now);
    mFrameRate.FrameEnded(now, gCounterFrequency);
}

void TGLSceneBuffer::ResetFrameRate() { mFrameRate.Reset(); }

void TGLSceneBuffer::DrawScene(const TRectangle& viewport, int32_t resolution) {
    // Without a camera in a scene the frame shows just the background, as ClearFrame has already
    // run.
    if (!mCamera || !mCamera->Scene()) return;
    TGLScene* scene = mCamera->Scene();
    // Must precede SetUpLights: OpenGL transforms a light's position by the modelview matrix in
    // force when it is sent, so the camera's view has to be loaded by then.
    SetUpViewMatrices(viewport, resolution);
    CheckGLError("the camera set-up");
    RouteTexCoordsToNone();
    RouteTexCoordsToMain();
    FireRenderEvent(mBeforeRender);
    CheckGLError("the BeforeRender event");
    // The context's limit keeps SetUpLights from addressing lights that OpenGL does not have; a
    // limit of 8 covers the scene's 8 slots.
    scene->SetUpLights(QueryLimit(lkLights));
    CheckGLError("the light set-up");
    // ApplyContextSettings has switched fog already, but a BeforeRender handler may have called
    // SetFogEnable since; testing again makes that count in this same frame.
    if (mFogEnable) {
        glEnable(GL_FOG);
        mFogEnvironment->ApplyFog();
    } else {
        glDisable(GL_FOG);
    }
    CheckGLError("the fog set-up");
    scene->DrawTree(this, viewport.width, viewport.height);
    CheckGLError("the frame-end effects");
    FireRenderEvent(mPostRender);
    CheckGLError("the PostRender event");
}

bool TGLSceneBuffer::GLErrorCheckFromEnvironment() {
    const char* value = std::getenv("TOVARO_GL_CHECK");
    // Only the exact text "1" turns checking on; an unset variable or "true" leaves it off.
    return value && std::strcmp(value, "1") == 0;
}

void TGLSceneBuffer::CheckGLError(const char* after) const {
    if (!mGLErrorCheck) return;
    if (const uint32_t code = TakePendingGLError(); code != GL_NO_ERROR)
        RaiseCheckedGLError(code, after, mFrameNumber);
}

void TGLSceneBuffer::RaiseCheckedGLError(std::uint32_t code, const std::string& after, int64_t frame) {
    // Reads, for example: OpenGL error "..." after the light set-up in frame 12.
    throw EOpenGLError("OpenGL error \"" + GLErrorText(code) + "\" after " + after + " in frame " +
                       std::to_string(frame));
}

void TGLSceneBuffer::SetUpViewMatrices(const TRectangle& viewport, int32_t resolution) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    mCamera->ApplyProjection(viewport, viewport.width, viewport.height, resolution);
    // The projection is done first, so that modelview is the mode left active for the drawing that
    // follows.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    mCamera->ApplyView();
    // Read back from OpenGL, so the stored copy is exactly what ApplyView produced there.
    glGetFloatv(GL_MODELVIEW_MATRIX, mModelViewMatrix.data());
    mCameraPosition = mCamera->WorldPosition();
}

void TGLSceneBuffer::ApplyContextSettings() {
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, mContextOptions.Contains(roTwoSideLighting) ? 1 : 0);
    // Scaled objects would otherwise pass normals of the wrong length to the lighting and come out
    // too bright or too dark.
    glEnable(GL_NORMALIZE);
    mStates.Include(gsNormalize);
    const struct {
        bool on;
        TGLCachedState state;
        GLenum cap;
    } settings[] = {
        {mDepthTest, gsDepthTest, GL_DEPTH_TEST},
        {mFaceCulling, gsCullFace, GL_CULL_FACE},
        {mLighting, gsLighting, GL_LIGHTING},
        {mFogEnable, gsFog, GL_FOG},
    };
    // The record in mStates and the OpenGL switch change together; setting one without the other
    // would make the record lie about the context.
    for (const auto& s : settings) {
        if (s.on) {
            mStates.Include(s.state);
            glEnable(s.cap);
        } else {
            mStates.Exclude(s.state);
            glDisable(s.cap);
        }
    }
    GLint blueBits = 0;
    glGetIntegerv(GL_BLUE_BITS, &blueBits);
    // Blue stands for the colour precision: a 16-bit buffer with 5 blue bits is dithered to hide
    // banding, a 24-bit one with 8 is not.
    if (blueBits < 8) {
        mStates.Include(gsDither);
        glEnable(GL_DITHER);
    } else {
        mStates.Exclude(gsDither);
        glDisable(GL_DITHER);
    }
    // Unlike the default GL_LESS, this lets a surface drawn again at the same depth pass the test,
    // as multi-pass drawing needs.
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    switch (mShadeModel) {
        case smDefault:
        case smSmooth:
            glShadeModel(GL_SMOOTH);
            break;
        case smFlat:
            glShadeModel(GL_FLAT);
            break;
        default:
            Assert(false, "TGLSceneBuffer.ApplyContextSettings: unknown shade model");
    }
}

void TGLSceneBuffer::ClearFrame() {
    GLbitfield mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    // The stencil buffer is cleared only if the options ask for one.
    if (mContextOptions.Contains(roStencilBuffer)) mask |= GL_STENCIL_BUFFER_BIT;
    glClear(mask);
}

// Asks OpenGL directly, so the context must be current.
int32_t TGLSceneBuffer::QueryLimit(TLimitKind kind) {
    Assert(kind <= lkStencilBits, "TGLSceneBuffer.QueryLimit: unknown limit kind");
    // This limit has two values, width and height, which would overrun the single integer below.
    // The larger is returned: 16384 x 8192 gives 16384.
    if (kind == lkViewportDims) {
        GLdouble dims[2] = {0, 0};
        glGetDoublev(GL_MAX_VIEWPORT_DIMS, dims);
        return RoundToInt(std::max(dims[0], dims[1]));
    }
    GLint value = 0;
    glGetIntegerv(kLimitQueries[kind], &value);
    return value;
}

void TGLSceneBuffer::FireRenderEvent(const TNotifyEvent& event) {
    if (!event) return;
    auto* owner = dynamic_cast<TComponent*>(Owner());
    // Handlers stay silent at design time, and also when the buffer has no component as owner.
    if (owner && !owner->IsDesigning()) event(this);
}

// ---- Camera ----

void TGLSceneBuffer::SetCamera(TGLCamera* value) {
    // Returning early keeps the buffer registered when the same camera is set again.
    if (value == mCamera) return;
    ClearCamera();
    // A camera that is in no scene is not taken: the buffer is left without one. The change is
    // reported in either case.
    if (value && value->Scene()) {
        mCamera = value;
        mCamera->InvalidateTransform();
    }
    SignalChange(this);
}

void TGLSceneBuffer::ClearCamera() {
    if (!mCamera) return;
    // Must come before mCamera is cleared, as the scene is reached through it. No change is
    // signalled here; SetCamera does that itself.
    if (TGLScene* scene = mCamera->Scene()) scene->UnregisterBuffer(this);
    mCamera = nullptr;
}

// ---- Settings ----

void TGLSceneBuffer::SetFogEnvironment(const TGLFogEnvironment* value) {
    // The buffer keeps its own environment object for life, and value remains the caller's.
    mFogEnvironment->Assign(value);
    SignalChange(this);
}

void TGLSceneBuffer::SetSignalling(bool& field, bool value) {
    // An unchanged value is not reported, which spares the viewer a needless repaint.
    if (field == value) return;
    field = value;
    SignalChange(this);
}

bool TGLSceneBuffer::PixelRay(int32_t x, int32_t y, TVec4f& rayStart, TVec4f& rayVector) const {
    if (!mCamera || !mCamera->Scene()) return false;
    // The half added aims at the middle of the pixel: pixel 0 is hit at 0.5. The resolution of 96
    // must match the one DoRenderFrame passes to DrawScene, or picks could miss what is on screen.
    return mCamera->ViewRay(mViewport, 96, x + 0.5, y + 0.5, rayStart, rayVector);
}

TPickResult TGLSceneBuffer::PickAt(int32_t x, int32_t y) const {
    TPickResult result;
    TVec4f start, vector;
    // Without a camera in a scene the result comes back with its defaults, as it does when the ray
    // hits nothing.
    if (!PixelRay(x, y, start, vector)) return result;
    TVec4f point, normal;
    result.object = mCamera->Scene()->FirstRayHit(start, vector, &point, &normal);
    if (result.object) {
        result.point = point;
        result.point.w = 1;
        // Objects give the normal at their own scale (a sphere's is as long as its radius).
        const TVec3f n{normal.x, normal.y, normal.z};
        const double length = Vec3Length(n);
        // A normal of (0, 0, 2) has length 2 and becomes (0, 0, 1). One of zero or non-finite
        // length is dropped, and result.normal keeps its default, since dividing would spread NaN.
        if (length > 0 && std::isfinite(length))
            result.normal = {float(n.x / length), float(n.y / length), float(n.z / length), 0};
        // Measured from the start of the ray that PixelRay returned.
        result.distance = static_cast<float>(Vec3Length(TVec3f{point.x - start.x, point.y - start.y, point.z - start.z}));
    }
    return result;
}

void TGLSceneBuffer::SetBackgroundColor(TColor value) {
    if (value == mBackgroundColor) return;
    mBackgroundColor = value;
    SignalChange(this);
}

void TGLSceneBuffer::SetDepthTest(bool value) { SetSignalling(mDepthTest, value); }
void TGLSceneBuffer::SetFaceCulling(bool value) { SetSignalling(mFaceCulling, value); }
void TGLSceneBuffer::SetFogEnable(bool value) { SetSignalling(mFogEnable, value); }
void TGLSceneBuffer::SetLighting(bool value) { SetSignalling(mLighting, value); }

void TGLSceneBuffer::SetShadeModel(TGLShadeModel value) {
    if (value == mShadeModel) return;
    mShadeModel = value;
    SignalChange(this);
}

void TGLSceneBuffer::SetContextOptions(TContextOptions value) {
    if (value == mContextOptions) return;
    mContextOptions = value;
    // Most of these options are read when a context is created, so a repaint would not be enough.
    SignalStructuralChange();
}

void TGLSceneBuffer::SetAntiAliasing(TGLAntiAliasing value) {
    if (value == mAntiAliasing) return;
    mAntiAliasing = value;
    SignalStructuralChange();
}

void TGLSceneBuffer::SetDepthPrecision(TGLDepthPrecision value) {
    if (value == mDepthPrecision) return;
    mDepthPrecision = value;
    SignalStructuralChange();
}

void TGLSceneBuffer::SetColorDepth(TGLColorDepth value) {
    if (value == mColorDepth) return;
    mColorDepth = value;
    SignalStructuralChange();
}

void TGLSceneBuffer::SignalChange(TObject*) {
    // The sender is ignored; handlers always receive the buffer itself.
    if (mOnChange) mOnChange(this);
}

void TGLSceneBuffer::SignalStructuralChange() {
    // The buffer does not rebuild its context on its own: whoever handles this event has to call
    // CreateRenderingContext for the new settings to apply.
    if (mOnStructuralChange) mOnStructuralChange(this);
}

}  // namespace tovaro
