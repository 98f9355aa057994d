/*
 * Holds the lighting state of one surface side and turns it into OpenGL calls when ApplyFace runs;
 * an edit by itself sends nothing to OpenGL. The colour setters hand over to TGLColor::Assign,
 * whose signal comes back to this object because it owns the colour. Shininess and polygon mode
 * are compared, stored and signalled here. Assign goes around both routes so that a full copy ends
 * in a single signal.
 */
#include <tovaro/materials/GLFaceProperties.h>

#include <tovaro/base/Assert.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLStateCache.h>
#include <tovaro/gl/GLBinding.h>

namespace tovaro {

GLenum GLPolygonModeOf(TPolygonMode mode) {
    switch (mode) {
        case pmFill: return GL_FILL;
        case pmLines: return GL_LINE;
        case pmPoints: return GL_POINT;
    }
    // Reached only with a value outside the enumeration, since each named mode has returned above.
    AssertionFailed("GLPolygonModeOf: unknown polygon mode");
}

TOVARO_REGISTER_ABSTRACT(TGLFaceProperties, TGLUpdateAbleObject)

TOVARO_PUBLISHED(TGLFaceProperties) {
    props.Object("Ambient", &TGLFaceProperties::Ambient, &TGLFaceProperties::SetAmbient);
    props.Object("Diffuse", &TGLFaceProperties::Diffuse, &TGLFaceProperties::SetDiffuse);
    props.Object("Emission", &TGLFaceProperties::Emission, &TGLFaceProperties::SetEmission);
    props.Object("Specular", &TGLFaceProperties::Specular, &TGLFaceProperties::SetSpecular);
    props.Integer("Shininess", &TGLFaceProperties::Shininess, &TGLFaceProperties::SetShininess)
        .Default(TShininess{0});
    props.Enum("PolygonMode", &TGLFaceProperties::PolygonMode, &TGLFaceProperties::SetPolygonMode,
               kPolygonModeNames)
        .Default(pmFill);
}

// Each colour gets this object as its owner, which is how a change to a single colour reaches
// SignalChange here.
TGLFaceProperties::TGLFaceProperties(TPersistent* owner)
    : TGLUpdateAbleObject(owner),
      mAmbient(this, ColorGray20),
      mDiffuse(this, ColorGray80),
      mSpecular(this),
      mEmission(this) {}

TGLFaceProperties::~TGLFaceProperties() = default;

void TGLFaceProperties::SetAmbient(const TGLColor* value) { mAmbient->Assign(value); }
void TGLFaceProperties::SetDiffuse(const TGLColor* value) { mDiffuse->Assign(value); }
void TGLFaceProperties::SetEmission(const TGLColor* value) { mEmission->Assign(value); }
void TGLFaceProperties::SetSpecular(const TGLColor* value) { mSpecular->Assign(value); }

void TGLFaceProperties::SetShininess(TShininess value) {
    // The type is an unsigned byte, so the values this has to stop are 129..255.
    Assert(value <= cMaxShininess, "TGLFaceProperties.SetShininess: 0..128 expected");
    if (value == mShininess) return;
    mShininess = value;
    SignalChange(this);
}

void TGLFaceProperties::SetPolygonMode(TPolygonMode value) {
    Assert(value <= pmPoints, "TGLFaceProperties.SetPolygonMode: unknown polygon mode");
    if (value == mPolygonMode) return;
    mPolygonMode = value;
    SignalChange(this);
}

void TGLFaceProperties::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TGLFaceProperties*>(source);
    // A null source ends here too, because the cast of a null pointer yields null.
    if (!other) return;
    // The colours are copied in place: their own Assign would signal once per colour.
    mAmbient->SetDirectColor(other->mAmbient->ColorValue());
    mDiffuse->SetDirectColor(other->mDiffuse->ColorValue());
    mSpecular->SetDirectColor(other->mSpecular->ColorValue());
    mShininess = other->mShininess;
    mPolygonMode = other->mPolygonMode;
    mEmission->SetDirectColor(other->mEmission->ColorValue());
    SignalChange(this);
}

// Compares with a real instance built once by the ordinary constructor, so changed start values
// are picked up here without an edit. A handler on the face or on one colour gives false even when
// the values all match.
bool TGLFaceProperties::HoldsDefaults() const {
    static const TGLFaceProperties kDefaults(nullptr);
    const TGLColor* colours[] = {mAmbient.get(), mDiffuse.get(), mSpecular.get(), mEmission.get()};
    // Has to list the colours in the same order as the array above, because the loop compares them
    // by index.
    const TGLColor* defaults[] = {kDefaults.Ambient(), kDefaults.Diffuse(), kDefaults.Specular(), kDefaults.Emission()};
    if (mShininess != kDefaults.mShininess || mPolygonMode != kDefaults.mPolygonMode || OnChangeSignal()) return false;
    for (int i = 0; i < 4; ++i)
        if (!Vec4Equal(colours[i]->ColorValue(), defaults[i]->ColorValue()) || colours[i]->OnChangeSignal()) return false;
    return true;
}

void TGLFaceProperties::ApplyFace(GLenum face, bool full) const {
    if (full) {
        SetMaterialColorsCached(face, mEmission->ColorValue(), mAmbient->ColorValue(),
                                mDiffuse->ColorValue(), mSpecular->ColorValue(), mShininess);
    } else {
        // glColor4fv has no face parameter, so face matters only to the polygon mode on this path.
        glColor4fv(mDiffuse->ColorAddress());
    }
    SetPolygonModeCached(face, GLPolygonModeOf(mPolygonMode));
}

}  // namespace tovaro
