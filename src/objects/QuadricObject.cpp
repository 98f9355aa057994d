/*
 * Wraps a GLU quadric so that it is released on scope exit, and turns the stored normal settings
 * into GLU calls. A descendant makes a TGLQuadric, checks it, passes it to SetupQuadric and only
 * then draws, since GLU uses the quadric's state at the time of each shape call.
 */
#include <tovaro/objects/QuadricObject.h>

#include <tovaro/component/Properties.h>
#include <tovaro/gl/GLBinding.h>

namespace tovaro {

TGLQuadric::TGLQuadric() : mQuadric(gluNewQuadric()) {}

TGLQuadric::~TGLQuadric() {
    // Null when gluNewQuadric failed, in which case there is nothing to delete.
    if (mQuadric) gluDeleteQuadric(mQuadric);
}

// A base only: stored descriptions name its descendants.
TOVARO_DEFINE_CLASS_INFO(TQuadricObject, TGLSceneObject,
                         [](TObject* owner) -> TObject* { return new TQuadricObject(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TQuadricObject) {
    props.Enum("Normals", &TQuadricObject::Normals, &TQuadricObject::SetNormals, kNormalSmoothingNames)
        .Default(nsSmooth);
    props.Enum("NormalDirection", &TQuadricObject::NormalDirection, &TQuadricObject::SetNormalDirection,
               kNormalDirectionNames)
        .Default(ndOutside);
}

void TQuadricObject::SetNormals(TNormalSmoothing value) {
    if (value == mNormals) return;
    mNormals = value;
    InvalidateStructure();
}

void TQuadricObject::SetNormalDirection(TNormalDirection value) {
    if (value == mNormalDirection) return;
    mNormalDirection = value;
    InvalidateStructure();
}

void TQuadricObject::Assign(const TPersistent* source) {
    if (auto* src = dynamic_cast<const TQuadricObject*>(source)) {
        mNormals = src->mNormals;
        mNormalDirection = src->mNormalDirection;
    }
    TGLSceneObject::Assign(source);
}

void TQuadricObject::SetupQuadric(GLUquadric* q) const {
    gluQuadricDrawStyle(q, GLU_FILL);
    switch (mNormals) {
        case nsFlat: gluQuadricNormals(q, GLU_FLAT); break;
        case nsSmooth: gluQuadricNormals(q, GLU_SMOOTH); break;
        case nsNone: gluQuadricNormals(q, GLU_NONE); break;
    }
    ApplyNormalOrientation(q);
    // GLU leaves texture coordinates off on a new quadric, so they must be requested.
    gluQuadricTexture(q, GL_TRUE);
}

void TQuadricObject::ApplyNormalOrientation(GLUquadric* q) const {
    gluQuadricOrientation(q, mNormalDirection == ndOutside ? GLU_OUTSIDE : GLU_INSIDE);
}

// The change stays on the quadric: after drawing a cap with it, call ApplyNormalOrientation before
// drawing a part that faces the usual way.
void TQuadricObject::ApplyInvertedOrientation(GLUquadric* q) const {
    gluQuadricOrientation(q, mNormalDirection == ndOutside ? GLU_INSIDE : GLU_OUTSIDE);
}

}  // namespace tovaro
