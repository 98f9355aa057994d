/*
 * Emits a flat rectangle in the local XY plane and a second one turned towards the viewer, both as
 * immediate-mode GL calls from BuildGeometry. Setters store a value and report the change, through
 * InvalidateStructure for the plane and SignalChange for the sprite; BuildGeometry then reads the
 * fields afresh. The plane also answers ray hits, worked out in its own coordinates and converted
 * back to world ones. The sprite takes its axes from the modelview matrix, so that matrix must be
 * in place before it is built.
 */
#include <tovaro/objects/Plane.h>

#include <cmath>

#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLLimits.h>
#include <tovaro/core/GLStateCache.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/objects/StoreIfChanged.h>
#include <tovaro/gl/TexCoordRouting.h>

namespace tovaro {

namespace {


// v scaled to the given length; a zero vector stays zero instead of becoming non-finite.
TVec3f WithLength(const TVec3f& v, double length) {
    // Only an exactly zero length takes the early exit. Otherwise (3, 0, 4) asked for length 0.5
    // has current 5 and f 0.1, which gives (0.3, 0, 0.4).
    const double current = Vec3Length(v);
    if (current == 0) return {0, 0, 0};
    const double f = length / current;
    return {float(v.x * f), float(v.y * f), float(v.z * f)};
}

// The weighted sum a * p + b * q; a weight of -1 and one of 0 turn it into a plain negation, as
// the unrotated sprite corners use it.
TVec3f Combine(float a, const TVec3f& p, float b, const TVec3f& q) {
    return {a * p.x + b * q.x, a * p.y + b * q.y, a * p.z + b * q.z};
}

}  // namespace

// ---- TPlane ----

TOVARO_DEFINE_CLASS_INFO(TPlane, TGLSceneObject,
                         [](TObject* owner) -> TObject* { return new TPlane(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TPlane) {
    using T = TPlane;
    props.Float("XOffset", &T::XOffset, &T::SetXOffset);
    props.Float("YOffset", &T::YOffset, &T::SetYOffset);
    props.Float("Width", &T::Width, &T::SetWidth);
    props.Float("Height", &T::Height, &T::SetHeight);
    // The defaults given here repeat the member initialisers in Plane.h; change the two together.
    props.Integer("XTiles", &T::XTiles, &T::SetXTiles).Default(1);
    props.Integer("YTiles", &T::YTiles, &T::SetYTiles).Default(1);
    props.Set("Style", &T::Style, &T::SetStyle, kPlaneStyleNames).Default(TPlaneStyles{psSingleQuad, psTileTexture});
}

TPlane::TPlane(TComponent* owner) : TGLSceneObject(owner) { SetObjectStyle(ObjectStyle() + NoDisplayList); }

void TPlane::SetXOffset(float value) {
    if (StoreIfChanged(mXOffset, value)) InvalidateStructure();
}
void TPlane::SetYOffset(float value) {
    if (StoreIfChanged(mYOffset, value)) InvalidateStructure();
}
void TPlane::SetWidth(float value) {
    if (StoreIfChanged(mWidth, value)) InvalidateStructure();
}
void TPlane::SetHeight(float value) {
    if (StoreIfChanged(mHeight, value)) InvalidateStructure();
}
// The limit is checked before anything is stored. Zero is accepted and kept, so BuildGeometry has
// to cope with a grid that has no columns or rows.
void TPlane::SetXTiles(std::uint32_t value) {
    CheckAtMost(*this, "XTiles", value, kMaxPlaneTiles);
    if (StoreIfChanged(mXTiles, value)) InvalidateStructure();
}
void TPlane::SetYTiles(std::uint32_t value) {
    CheckAtMost(*this, "YTiles", value, kMaxPlaneTiles);
    if (StoreIfChanged(mYTiles, value)) InvalidateStructure();
}
void TPlane::SetStyle(TPlaneStyles value) {
    if (StoreIfChanged(mStyle, value)) InvalidateStructure();
}

// A null source or one of another class fails the cast and goes straight to the base. Offsets,
// tile counts and style keep their present values.
void TPlane::Assign(const TPersistent* source) {
    if (auto* src = dynamic_cast<const TPlane*>(source)) {
        mWidth = src->mWidth;
        mHeight = src->mHeight;
    }
    TGLSceneObject::Assign(source);
}

// Half of each side times the object's scale: a width of -4 at scale 0.5 gives 1, since the sign
// of the size is dropped. Z is 0 because the rectangle has no thickness.
TVec4f TPlane::AxisAlignedHalfExtents() {
    const TVec4f& s = Scale()->AsVec4();
    return {std::fabs(mWidth) * 0.5f * s.x, std::fabs(mHeight) * 0.5f * s.y, 0.0f, 0.0f};
}

// Solves for the point where the ray meets local z = 0. From (0, 0, 2) along (0.5, 0, -1), k is -2
// and the point is (1, 0), which still hits a plane of width 2 because the edge counts as inside.
// On a miss neither output is written.
bool TPlane::IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                          TVec4f* hitNormal) {
    const TVec4f s = WorldToLocal(rayStart);
    const TVec4f v = WorldToLocal(rayVector);
    const bool fromFront = s.z >= 0;
    // The ray must head towards the plane from its own side. The negated comparisons also turn
    // away v.z = 0, so the division below never sees a zero; a start lying in the plane counts as
    // in front.
    if (fromFront ? !(v.z < 0) : !(v.z > 0)) return false;
    const double k = double(s.z) / v.z;
    const double x = s.x - k * v.x, y = s.y - k * v.y;
    if (std::fabs(x) > mWidth * 0.5 || std::fabs(y) > mHeight * 0.5) return false;
    if (hitNormal) {
        *hitNormal = WorldDirection();
        // A hit from behind reports the normal on the side the ray came from.
        if (!fromFront) *hitNormal = Vec4Scaled(*hitNormal, -1);
    }
    if (hitPoint) *hitPoint = LocalToWorld(TVec4f{float(x), float(y), 0, 1});
    return true;
}

void TPlane::BuildGeometry(TRenderContextInfo&) {
    static const float kNormal[3] = {0, 0, 1};
    const float hw = mWidth * 0.5f, hh = mHeight * 0.5f;
    glNormal3fv(kNormal);
    float s0 = 0, s1 = 1, t0 = 0, t1 = 1;
    if (mStyle.Contains(psTileTexture)) {
        s0 = mXOffset;
        s1 = float(mXTiles) + mXOffset;
        t0 = mYOffset;
        t1 = float(mYTiles) + mYOffset;
    }
    if (mStyle.Contains(psSingleQuad)) {
        // Counter-clockwise seen from +Z, starting at the top right; the strips below keep the
        // same facing by giving the upper vertex before the lower one.
        glBegin(GL_QUADS);
        RoutedTexCoord2f(s1, t1);
        glVertex2f(hw, hh);
        RoutedTexCoord2f(s0, t1);
        glVertex2f(-hw, hh);
        RoutedTexCoord2f(s0, t0);
        glVertex2f(-hw, -hh);
        RoutedTexCoord2f(s1, t0);
        glVertex2f(hw, -hh);
        glEnd();
        return;
    }
    // With no columns the steps would be infinite and the first column's 0 * step a NaN: the
    // strips keep their two vertices, at the left edge.
    const float ds = mXTiles ? (s1 - s0) / float(mXTiles) : 0.0f;
    const float dx = mXTiles ? mWidth / float(mXTiles) : 0.0f;
    const float dt = mYTiles ? (t1 - t0) / float(mYTiles) : 0.0f;
    const float dy = mYTiles ? mHeight / float(mYTiles) : 0.0f;
    float yLow = -hh, tLow = t0;
    // Rows go from the bottom up. The counters are 64 bits wide so that i <= mXTiles could end
    // even at the largest 32-bit count.
    for (std::uint64_t j = 0; j < mYTiles; ++j) {
        const float yHigh = float(j + 1) * dy - hh;
        const float tHigh = t0 + float(j + 1) * dt;
        glBegin(GL_TRIANGLE_STRIP);
        for (std::uint64_t i = 0; i <= mXTiles; ++i) {
            const float s = float(i) * ds + s0;
            const float x = float(i) * dx - hw;
            RoutedTexCoord2f(s, tHigh);
            glVertex2f(x, yHigh);
            RoutedTexCoord2f(s, tLow);
            glVertex2f(x, yLow);
        }
        glEnd();
        // The next row starts from exactly the values this one ended with, so no rounding gap can
        // open between the strips.
        yLow = yHigh;
        tLow = tHigh;
    }
}

// ---- TSprite ----

TOVARO_DEFINE_CLASS_INFO(TSprite, TGLSceneObject,
                         [](TObject* owner) -> TObject* { return new TSprite(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TSprite) {
    using T = TSprite;
    props.Float("Width", &T::Width, &T::SetWidth);
    props.Float("Height", &T::Height, &T::SetHeight);
    props.Float("Rotation", &T::Rotation, &T::SetRotation);
    props.Float("AlphaChannel", &T::AlphaChannel, &T::SetAlphaChannel).Default(1.0f);
    props.Boolean("NoZWrite", &T::NoZWrite, &T::SetNoZWrite);
}

// The corners depend on the modelview matrix at the moment of drawing; a compiled list would
// freeze the sprite facing one way.
TSprite::TSprite(TComponent* owner) : TGLSceneObject(owner) {
    SetObjectStyle(ObjectStyle() + NoDisplayList + NeverCulled);
}

void TSprite::SetWidth(float value) {
    if (StoreIfChanged(mWidth, value)) SignalChange(this);
}
void TSprite::SetHeight(float value) {
    if (StoreIfChanged(mHeight, value)) SignalChange(this);
}
void TSprite::SetRotation(float value) {
    if (StoreIfChanged(mRotation, value)) SignalChange(this);
}

// The comparison uses the value as given, before clamping: with 1 stored, setting 2 stores 1 again
// and still signals a change.
void TSprite::SetAlphaChannel(float value) {
    if (value == mAlphaChannel) return;
    mAlphaChannel = value < 0 ? 0.0f : (value > 1 ? 1.0f : value);
    SignalChange(this);
}

// Signals on each call, also when the value stays the same.
void TSprite::SetNoZWrite(bool value) {
    mNoZWrite = value;
    SignalChange(this);
}

void TSprite::Assign(const TPersistent* source) {
    if (auto* src = dynamic_cast<const TSprite*>(source)) {
        mWidth = src->mWidth;
        mHeight = src->mHeight;
        mRotation = src->mRotation;
        mAlphaChannel = src->mAlphaChannel;
        mNoZWrite = src->mNoZWrite;
    }
    TGLSceneObject::Assign(source);
}

void TSprite::BuildGeometry(TRenderContextInfo&) {
    if (mAlphaChannel != 1) SetMaterialAlpha(GL_FRONT, mAlphaChannel);
    if (mNoZWrite) glDepthMask(GL_FALSE);
    float m[16] = {};
    // The matrix has to be read before glBegin, because GL rejects queries between glBegin and
    // glEnd.
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    glBegin(GL_QUADS);
    // A degenerate modelview matrix has no right or up axis to scale: its corners collapse onto
    // the origin instead of becoming non-finite.
    const TVec3f r = WithLength(TVec3f{m[0], m[4], m[8]}, mWidth * 0.5);
    // GL stores the matrix by columns, so elements 1, 5 and 9 form its second row, the viewer's up
    // axis in object coordinates, as 0, 4 and 8 form the right axis. WithLength replaces the row's
    // own length by half the sprite's size.
    const TVec3f u = WithLength(TVec3f{m[1], m[5], m[9]}, mHeight * 0.5);
    const TVec3f p = Combine(1, r, 1, u);   // R + U
    const TVec3f q = Combine(-1, r, 1, u);  // U - R
    TVec3f corners[4];
    if (mRotation == 0) {
        // Top right, top left, bottom left, bottom right; kTex below lists its texture corners in
        // this same order.
        corners[0] = p;
        corners[1] = q;
        corners[2] = Combine(-1, p, 0, q);
        corners[3] = Combine(0, p, -1, q);
    } else {
        // Degrees to radians. At 90 degrees c is 0 and s is 1, so the first corner lands on q and
        // the second on -p: each moves one place counter-clockwise.
        const float a = mRotation * 0.017453292f;
        const float c = std::cos(a), s = std::sin(a);
        corners[0] = Combine(c, p, s, q);
        corners[1] = Combine(-s, p, c, q);
        corners[2] = Combine(-c, p, -s, q);
        corners[3] = Combine(s, p, -c, q);
    }
    static const float kTex[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        RoutedTexCoord2f(kTex[i][0], kTex[i][1]);
        glVertex3f(corners[i].x, corners[i].y, corners[i].z);
    }
    glEnd();
    // Depth writes are switched on again here, so later objects do not inherit the mask.
    if (mNoZWrite) glDepthMask(GL_TRUE);
}

}  // namespace tovaro
