/*
 * Builds an arrow from GLU quadrics: a cylinder or tapered body along Z, a cone with a base disk
 * for either head, and flat caps where the body ends without a head. The setters store a value and
 * invalidate the built structure only when it differs from the old one. BuildGeometry reads the
 * same fields afresh, and SharedGeometryKey puts them into a key, so arrows of equal shape can be
 * matched. A new field that alters the shape has to reach the setters, Assign, the key and
 * BuildGeometry alike.
 */
#include <tovaro/objects/ArrowLine.h>

#include <typeinfo>

#include <tovaro/component/Properties.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/objects/StoreIfChanged.h>

namespace tovaro {

TOVARO_DEFINE_CLASS_INFO(TArrowLine, TCylinderBase,
                         [](TObject* owner) -> TObject* { return new TArrowLine(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TArrowLine) {
    using T = TArrowLine;
    // Repeats the initialiser of mParts in the header; change the two together.
    props.Set("Parts", &T::Parts, &T::SetParts, kArrowLinePartNames).Default(TArrowLineParts{alLine, alTopArrow});
    props.Float("TopRadius", &T::TopRadius, &T::SetTopRadius);
    props.Float("TopArrowHeadHeight", &T::TopArrowHeadHeight, &T::SetTopArrowHeadHeight);
    props.Float("TopArrowHeadRadius", &T::TopArrowHeadRadius, &T::SetTopArrowHeadRadius);
    props.Float("BottomArrowHeadHeight", &T::BottomArrowHeadHeight, &T::SetBottomArrowHeadHeight);
    props.Float("BottomArrowHeadRadius", &T::BottomArrowHeadRadius, &T::SetBottomArrowHeadRadius);
    props.Enum("HeadStackingStyle", &T::HeadStackingStyle, &T::SetHeadStackingStyle, kArrowHeadStackingStyleNames)
        .Default(ahssStacked);
}

// The bottom radius belongs to the base class, so it is set here; 0.1 equals the initialiser of
// mTopRadius, which makes a new arrow's body a straight cylinder.
TArrowLine::TArrowLine(TComponent* owner) : TCylinderBase(owner) { SetBottomRadius(0.1f); }

void TArrowLine::SetParts(TArrowLineParts value) {
    if (StoreIfChanged(mParts, value)) InvalidateStructure();
}
void TArrowLine::SetTopRadius(float value) {
    if (StoreIfChanged(mTopRadius, value)) InvalidateStructure();
}
void TArrowLine::SetTopArrowHeadHeight(float value) {
    if (StoreIfChanged(mTopArrowHeadHeight, value)) InvalidateStructure();
}
void TArrowLine::SetTopArrowHeadRadius(float value) {
    if (StoreIfChanged(mTopArrowHeadRadius, value)) InvalidateStructure();
}
void TArrowLine::SetBottomArrowHeadHeight(float value) {
    if (StoreIfChanged(mBottomArrowHeadHeight, value)) InvalidateStructure();
}
void TArrowLine::SetBottomArrowHeadRadius(float value) {
    if (StoreIfChanged(mBottomArrowHeadRadius, value)) InvalidateStructure();
}
void TArrowLine::SetHeadStackingStyle(TArrowHeadStackingStyle value) {
    if (StoreIfChanged(mHeadStackingStyle, value)) InvalidateStructure();
}

// Copies the fields directly, without the setters and their invalidation. A source of another type
// skips the block and still reaches the base class.
void TArrowLine::Assign(const TPersistent* source) {
    if (auto* src = dynamic_cast<const TArrowLine*>(source)) {
        mParts = src->mParts;
        mTopRadius = src->mTopRadius;
        mTopArrowHeadHeight = src->mTopArrowHeadHeight;
        mTopArrowHeadRadius = src->mTopArrowHeadRadius;
        mBottomArrowHeadHeight = src->mBottomArrowHeadHeight;
        mBottomArrowHeadRadius = src->mBottomArrowHeadRadius;
        mHeadStackingStyle = src->mHeadStackingStyle;
    }
    TCylinderBase::Assign(source);
}

bool TArrowLine::SharedGeometryKey(std::string& key) const {
    // A derived class may draw something else or add fields this key doesn't know, so only an
    // exact TArrowLine offers a key.
    if (typeid(*this) != typeid(TArrowLine)) return false;
    BaseGeometryKey(key, "TArrowLine")
        .Add(mParts).Add(mTopRadius).Add(mTopArrowHeadHeight).Add(mTopArrowHeadRadius).Add(mBottomArrowHeadHeight)
        .Add(mBottomArrowHeadRadius).Add(mHeadStackingStyle);
    return true;
}

void TArrowLine::BuildGeometry(TRenderContextInfo&) {
    // The share of a head's height that lies within Height. With Height 2 and a top head of 0.5,
    // the cone spans z 1 to 1.5 when stacked, 0.75 to 1.25 when centred and 0.5 to 1 when
    // included.
    float k = 0;
    switch (mHeadStackingStyle) {
        case ahssStacked: k = 0; break;
        case ahssCentered: k = 0.5f; break;
        case ahssIncluded: k = 1.0f; break;
    }
    float length = Height();
    float z0 = -Height() * 0.5f;
    TGLQuadric quadric;
    // Leaves before any matrix is pushed, so a failed quadric draws nothing and leaves the matrix
    // stack as it was.
    if (!quadric) return;
    GLUquadric* q = quadric.Get();
    SetupQuadric(q);
    if (mParts.Contains(alTopArrow)) {
        length -= mTopArrowHeadHeight * k;
        glPushMatrix();
        glTranslatef(0, 0, Height() * 0.5f - mTopArrowHeadHeight * k);
        gluCylinder(q, mTopArrowHeadRadius, 0, mTopArrowHeadHeight, Slices(), Stacks());
        ApplyInvertedOrientation(q);
        // The base disk faces -Z, back along the body, hence the inverted orientation. With a body
        // it is a ring whose hole has the body's radius; without one it is a full disk.
        gluDisk(q, mParts.Contains(alLine) ? mTopRadius : 0, mTopArrowHeadRadius, Slices(), Loops());
        glPopMatrix();
    }
    if (mParts.Contains(alBottomArrow)) {
        length -= mBottomArrowHeadHeight * k;
        // The bottom head also moves the body's start, whereas the top head only shortens it. With
        // Height 2 and both heads 0.5 and included, the body runs from -0.5 for a length of 1.
        z0 += mBottomArrowHeadHeight * k;
        glPushMatrix();
        // Half a turn about X points +Z at the bottom end, so the head can be placed and drawn
        // like the top one.
        glRotatef(180, 1, 0, 0);
        glTranslatef(0, 0, Height() * 0.5f - mBottomArrowHeadHeight * k);
        ApplyNormalOrientation(q);
        gluCylinder(q, mBottomArrowHeadRadius, 0, mBottomArrowHeadHeight, Slices(), Stacks());
        ApplyInvertedOrientation(q);
        gluDisk(q, mParts.Contains(alLine) ? BottomRadius() : 0, mBottomArrowHeadRadius, Slices(), Loops());
        glPopMatrix();
    }
    // Heads that take up the whole length leave no body: Height 1 with two included heads of 0.5
    // gives 0.
    if (length > 0 && mParts.Contains(alLine)) {
        glPushMatrix();
        glTranslatef(0, 0, z0);
        // The heads leave the quadric inverted, so the orientation is set again before the body's
        // side is drawn.
        ApplyNormalOrientation(q);
        gluCylinder(q, BottomRadius(), mTopRadius, length, Slices(), Stacks());
        if (!mParts.Contains(alTopArrow)) {
            glPushMatrix();
            glTranslatef(0, 0, length);
            gluDisk(q, 0, mTopRadius, Slices(), Loops());
            glPopMatrix();
        }
        if (!mParts.Contains(alBottomArrow)) {
            ApplyInvertedOrientation(q);
            gluDisk(q, 0, BottomRadius(), Slices(), Loops());
        }
        glPopMatrix();
    }
}

}  // namespace tovaro
