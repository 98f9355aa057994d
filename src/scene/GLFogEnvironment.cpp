/*
 * Holds the fog settings of a scene buffer and sends them to OpenGL when they have changed. The
 * setters ignore an equal value; otherwise they store it and go through SignalChange, which sets
 * the changed mark before passing the news on. ApplyFog works only while that mark is set and the
 * buffer has a rendering context, and it makes that context current for the length of its calls.
 * An environment whose owner is not a scene buffer can hold and copy settings but never applies
 * them.
 */
#include <tovaro/scene/GLFogEnvironment.h>

#include <tovaro/base/Assert.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/Properties.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLContext.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/scene/GLSceneBuffer.h>

namespace tovaro {

namespace {

// The driver's own distance mode, read the first time fdDefault is applied with the extension
// present; -1 while unknown. Process-wide, as the drivers of one process agree on it.
GLint gDefaultFogDistanceMode = -1;

// Releases the context and clears the changed mark when ApplyFog ends, also on error.
class TFogApplication {
public:
    TFogApplication(TGLContext& context, bool& changed) : mContext(context), mChanged(changed) {
        // If this throws, the object was never completed and its destructor does not run, so the
        // changed mark stays set and the next ApplyFog tries again.
        mContext.MakeCurrent();
    }
    ~TFogApplication() {
        mChanged = false;
        // An exception leaving a destructor would end the program, so a failed release stops here.
        // The mark is cleared beforehand and does not depend on the release.
        try {
            mContext.ReleaseCurrent();
        } catch (...) {
        }
    }

private:
    TGLContext& mContext;
    bool& mChanged;
};

}  // namespace

TOVARO_REGISTER_CLASS_FACTORY(TGLFogEnvironment, TGLUpdateAbleObject,
                              [](TObject*) -> TObject* { return new TGLFogEnvironment(nullptr); })

TOVARO_PUBLISHED(TGLFogEnvironment) {
    using T = TGLFogEnvironment;
    props.Object("FogColor", &T::FogColor, &T::SetFogColor);
    props.Float("FogStart", &T::FogStart, &T::SetFogStart);
    props.Float("FogEnd", &T::FogEnd, &T::SetFogEnd);
    props.Enum("FogMode", &T::FogMode, &T::SetFogMode, kFogModeNames).Default(fmLinear);
    props.Enum("FogDistance", &T::FogDistance, &T::SetFogDistance, kFogDistanceNames).Default(fdDefault);
}

TGLFogEnvironment::TGLFogEnvironment(TPersistent* owner)
    : TGLUpdateAbleObject(owner),
      mBuffer(dynamic_cast<TGLSceneBuffer*>(owner)),
      mFogColor(std::make_unique<TGLColor>(this, ColorBlack)) {}

TGLFogEnvironment::~TGLFogEnvironment() = default;

void TGLFogEnvironment::SetFogColor(const TGLColor* value) {
    if (!value) return;
    // Only the colour value is taken over; the caller's object is not kept.
    mFogColor->SetColorValue(value->ColorValue());
}

void TGLFogEnvironment::SetFogStart(float value) {
    if (value == mFogStart) return;
    mFogStart = value;
    SignalChange(this);
}

void TGLFogEnvironment::SetFogEnd(float value) {
    if (value == mFogEnd) return;
    mFogEnd = value;
    SignalChange(this);
}

void TGLFogEnvironment::SetFogMode(TFogMode value) {
    if (value == mFogMode) return;
    mFogMode = value;
    SignalChange(this);
}

void TGLFogEnvironment::SetFogDistance(TFogDistance value) {
    if (value == mFogDistance) return;
    mFogDistance = value;
    SignalChange(this);
}

void TGLFogEnvironment::SignalChange(TObject* sender) {
    // Marked before the news goes on, so an owner that answers by calling ApplyFog at once finds
    // the change pending.
    mChanged = true;
    TGLUpdateAbleObject::SignalChange(sender);
}

void TGLFogEnvironment::Assign(const TPersistent* source) {
    auto* src = dynamic_cast<const TGLFogEnvironment*>(source);
    if (!src) {
        TGLUpdateAbleObject::Assign(source);
        return;
    }
    // The fields are written directly, not through their setters, so start, end, mode and distance
    // do not each send a signal; the one at the end covers the whole copy and is sent even when
    // nothing differs.
    mFogColor->InitializeColor(src->mFogColor->ColorValue());
    mFogStart = src->mFogStart;
    mFogEnd = src->mFogEnd;
    mFogMode = src->mFogMode;
    mFogDistance = src->mFogDistance;
    SignalChange(this);
}

bool TGLFogEnvironment::IsAtDefaults() const {
    const TVec4f& c = mFogColor->ColorValue();
    // The comparisons are exact, so a FogEnd of 999.5 is no default. The mode and distance named
    // here must agree with the published defaults above.
    return Vec4Equal(c, ColorBlack) && mFogStart == 10 && mFogEnd == 1000 && mFogMode == fmLinear &&
           mFogDistance == fdDefault;
}

void TGLFogEnvironment::ApplyFog() {
    // Returning here leaves the mark as it is, so a change made before the context exists is
    // applied by the first call that finds one.
    if (!mChanged || !mBuffer || !mBuffer->RenderingContext()) return;
    TFogApplication application(*mBuffer->RenderingContext(), mChanged);
    const TVec4f& colour = mFogColor->ColorValue();
    // The density travels in the fog colour's alpha, which a colour may hold below 0; OpenGL
    // refuses a negative density (GL_INVALID_VALUE), and no density at all is the nearest fog.
    const float density = colour.w >= 0 ? colour.w : 0.0f;
    switch (mFogMode) {
        case fmLinear:
            // Linear fog works from start and end and needs no density. With 10 and 1000, a point
            // at distance 505 keeps (1000 - 505) / 990, or half, of its own colour.
            glFogi(GL_FOG_MODE, GL_LINEAR);
            break;
        case fmExp:
            glFogi(GL_FOG_MODE, GL_EXP);
            glFogf(GL_FOG_DENSITY, density);
            break;
        case fmExp2:
            glFogi(GL_FOG_MODE, GL_EXP2);
            glFogf(GL_FOG_DENSITY, density);
            break;
    }
    // OpenGL reads four floats in a row from this address, so the vector's x, y, z and w must lie
    // next to each other in that order.
    glFogfv(GL_FOG_COLOR, &colour.x);
    glFogf(GL_FOG_START, mFogStart);
    glFogf(GL_FOG_END, mFogEnd);
    // Where the extension is absent, FogDistance has no effect on the drawing.
    if (GL_NV_fog_distance) {
        switch (mFogDistance) {
            case fdDefault:
                if (gDefaultFogDistanceMode == -1) glGetIntegerv(GL_FOG_DISTANCE_MODE_NV, &gDefaultFogDistanceMode);
                else glFogi(GL_FOG_DISTANCE_MODE_NV, gDefaultFogDistanceMode);
                break;
            case fdEyeRadial:
                glFogi(GL_FOG_DISTANCE_MODE_NV, GL_EYE_RADIAL_NV);
                break;
            case fdEyePlane:
                glFogi(GL_FOG_DISTANCE_MODE_NV, GL_EYE_PLANE);
                break;
            default:
                // Reached only by a value outside the three named ones, such as a number cast to
                // the type.
                Assert(false, "TGLFogEnvironment.ApplyFog: unknown fog distance");
        }
    }
}

}  // namespace tovaro
