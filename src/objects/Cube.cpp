/*
 * Draws two kinds of box in immediate mode: a wire outline for TDummyCube, which mainly groups
 * children, and a textured solid for TCube, which rays can hit. Property setters ignore an
 * unchanged value and otherwise invalidate the structure, after which BuildGeometry works from the
 * current fields. TCube takes its faces from one constant table, scaled by half the width, height
 * and depth. Those three sizes are stored as a single packed binary property instead of three
 * separate ones, so reading and writing must agree on their order.
 */
#include <tovaro/objects/Cube.h>

#include <cmath>

#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/Filer.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLStateCache.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/TexCoordRouting.h>
#include <tovaro/objects/PackedSingles.h>

namespace tovaro {

namespace {

// Three 4-byte floats: width, height and depth. It must match the array size WriteCubeSize takes.
constexpr std::size_t kCubeSizeBytes = 12;

// One face of the box: which part it is, its normal before the inside/outside sign, and its
// corners as (s, t) and the signs of the half sizes.
struct TCubeFace {
    TCubePart part;
    float normal[3];
    float tex[4][2];
    // Multiplied by the half sizes when drawn: with halves 0.5, 1 and 1.5, the corner {1, -1, 1}
    // becomes (0.5, -1, 1.5).
    float corner[4][3];
};

// The corners of each face run counter-clockwise seen from outside the box. Keep that order when
// editing an entry, and keep the texture pairs in step with the corners, since both are read by
// the same index.
constexpr TCubeFace kCubeFaces[] = {
    {cpFront, {0, 0, 1}, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}, {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}}},
    {cpBack, {0, 0, -1}, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}, {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}}},
    {cpLeft, {-1, 0, 0}, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}, {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}},
    {cpRight, {1, 0, 0}, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}, {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}}},
    {cpTop, {0, 1, 0}, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}},
    {cpBottom, {0, -1, 0}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
};

// A unit-axis component times the inside/outside sign; zero stays +0, so the normal is sent as
// the face table gives it and not as -0.
constexpr float SignedAxis(float component, float sign) { return component == 0 ? 0.0f : component * sign; }

}  // namespace

// Draws the twelve edges of a cube centred on the origin, unlit and in one colour. The pushed
// attribute groups cover the lighting, blending, line and current colour settings changed here, so
// glPopAttrib gives them back to the caller.
void DrawWireCube(bool dashed, const TVec4f& colour, float size) {
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_SMOOTH);
    if (dashed) {
        glEnable(GL_LINE_STIPPLE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // The pattern repeats two pixels off, two pixels on.
        glLineStipple(1, 0xCCCC);
    }
    glLineWidth(1.0f);
    const float h = size * 0.5f;
    ResetMaterialState();
    // The tracked property is chosen before tracking is enabled; otherwise the current colour
    // would first be written to whichever property was tracked before.
    glColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION);
    glEnable(GL_COLOR_MATERIAL);
    glColor4fv(&colour.x);
    // One strip covers nine edges: the four around the +X face, one across to -X, three around
    // that face and one back.
    glBegin(GL_LINE_STRIP);
    glVertex3f(h, -h, -h);
    glVertex3f(h, h, -h);
    glVertex3f(h, h, h);
    glVertex3f(h, -h, h);
    glVertex3f(h, -h, -h);
    glVertex3f(-h, -h, -h);
    glVertex3f(-h, -h, h);
    glVertex3f(-h, h, h);
    glVertex3f(-h, h, -h);
    glVertex3f(h, h, -h);
    glEnd();
    // The three edges the strip could not reach without drawing one twice.
    glBegin(GL_LINES);
    glVertex3f(h, h, h);
    glVertex3f(-h, h, h);
    glVertex3f(-h, -h, -h);
    glVertex3f(-h, h, -h);
    glVertex3f(h, -h, h);
    glVertex3f(-h, -h, h);
    glEnd();
    glPopAttrib();
}

// ---- TDummyCube ----

TOVARO_DEFINE_CLASS_INFO(TDummyCube, TGLImmaterialSceneObject,
                         [](TObject* owner) -> TObject* { return new TDummyCube(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TDummyCube) {
    props.Float("CubeSize", &TDummyCube::CubeSize, &TDummyCube::SetCubeSize);
    props.Object("EdgeColor", &TDummyCube::EdgeColor, &TDummyCube::SetEdgeColor);
    props.Boolean("VisibleAtRunTime", &TDummyCube::VisibleAtRunTime, &TDummyCube::SetVisibleAtRunTime)
        .Default(false);
}

TDummyCube::TDummyCube(TComponent* owner)
    : TGLImmaterialSceneObject(owner), mEdgeColor(std::make_unique<TGLColor>(this, ColorWhite)) {
    SetObjectStyle(ObjectStyle() + NoDisplayList);
}

TDummyCube::~TDummyCube() {
    // The tree goes first: a child's teardown may still report to this object.
    TearDownSceneObject();
}

void TDummyCube::SetCubeSize(float value) {
    if (value == mCubeSize) return;
    mCubeSize = value;
    InvalidateStructure();
}

// Copies the colour into the object's own TGLColor, so the caller keeps ownership of the one
// passed. Null, or the object's own colour, changes nothing.
void TDummyCube::SetEdgeColor(const TGLColor* value) {
    if (!value || value == mEdgeColor.get()) return;
    mEdgeColor->Assign(value);
    InvalidateStructure();
}

void TDummyCube::SetVisibleAtRunTime(bool value) {
    if (value == mVisibleAtRunTime) return;
    mVisibleAtRunTime = value;
    InvalidateStructure();
}

void TDummyCube::Assign(const TPersistent* source) {
    if (auto* src = dynamic_cast<const TDummyCube*>(source); src && src != this) {
        mCubeSize = src->mCubeSize;
        // Copies the colour's value, not the pointer: both objects keep a TGLColor of their own.
        mEdgeColor->SetColorValue(src->mEdgeColor->ColorValue());
        mVisibleAtRunTime = src->mVisibleAtRunTime;
        SignalChange(this);
    }
    TGLImmaterialSceneObject::Assign(source);
}

// With children, the plain mean of their barycentres, whatever their sizes; without any, the base
// class's answer, which also avoids dividing by zero. The w component is averaged too: (0, 0, 0,
// 1) and (4, 0, 0, 1) sum to (4, 0, 0, 2) and give (2, 0, 0, 1).
TVec4f TDummyCube::AbsoluteBarycenter() {
    if (ChildCount() == 0) return TGLImmaterialSceneObject::AbsoluteBarycenter();
    TVec4f sum{0, 0, 0, 0};
    for (int i = 0; i < ChildCount(); ++i) Vec4AddTo(sum, ChildAt(i)->AbsoluteBarycenter());
    return Vec4Scaled(sum, 1.0 / ChildCount());
}

TVec4f TDummyCube::AxisAlignedHalfExtents() {
    // A negative size draws the same outline, so its magnitude counts: size -2 with scale (1, 2,
    // 1) gives (1, 2, 1).
    return Vec4Scaled(Scale()->AsVec4(), std::fabs(mCubeSize) * 0.5);
}

// The outline is never hit, and the output arguments are left untouched.
bool TDummyCube::IntersectRay(const TVec4f&, const TVec4f&, TVec4f*, TVec4f*) { return false; }

void TDummyCube::BuildGeometry(TRenderContextInfo&) {
    if (IsDesigning() || mVisibleAtRunTime) DrawWireCube(true, mEdgeColor->ColorValue(), mCubeSize);
}

// ---- TCube ----

TOVARO_DEFINE_CLASS_INFO(TCube, TGLSceneObject,
                         [](TObject* owner) -> TObject* { return new TCube(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TCube) {
    // The three sizes are not stored under their own names; DefineProperties stores them together
    // as CubeSize.
    props.Float("CubeWidth", &TCube::CubeWidth, &TCube::SetCubeWidth).Stored(false);
    props.Float("CubeHeight", &TCube::CubeHeight, &TCube::SetCubeHeight).Stored(false);
    props.Float("CubeDepth", &TCube::CubeDepth, &TCube::SetCubeDepth).Stored(false);
    props.Enum("NormalDirection", &TCube::NormalDirection, &TCube::SetNormalDirection, kNormalDirectionNames)
        .Default(ndOutside);
    props.Set("Parts", &TCube::Parts, &TCube::SetParts, kCubePartNames).Default(kAllCubeParts);
}

TCube::TCube(TComponent* owner) : TGLSceneObject(owner) { SetObjectStyle(ObjectStyle() + NoDisplayList); }

// Shared by the three size setters; field must be one of this object's own sizes, as the
// invalidation applies to this object.
void TCube::SetSize(float& field, float value) {
    if (value == field) return;
    field = value;
    InvalidateStructure();
}

void TCube::SetCubeWidth(float value) { SetSize(mWidth, value); }
void TCube::SetCubeHeight(float value) { SetSize(mHeight, value); }
void TCube::SetCubeDepth(float value) { SetSize(mDepth, value); }

void TCube::SetParts(TCubeParts value) {
    if (value == mParts) return;
    mParts = value;
    InvalidateStructure();
}

void TCube::SetNormalDirection(TNormalDirection value) {
    if (value == mNormalDirection) return;
    mNormalDirection = value;
    InvalidateStructure();
}

// CubeSize is written only when some side differs from 1, so a box of 1 by 1 by 1 stores nothing.
// Reading such a description leaves the sizes as constructed.
bool TCube::StoresCubeSize() const { return mWidth != 1.0f || mHeight != 1.0f || mDepth != 1.0f; }

void TCube::ReadCubeSize(const std::uint8_t* data, std::size_t size) {
    float sizes[3];
    // Reads into a local array first, so an exception here would leave all three sizes as they
    // were.
    ReadPackedSingles("CubeSize", data, size, sizes, 3);
    mWidth = sizes[0];
    mHeight = sizes[1];
    mDepth = sizes[2];
}

void TCube::WriteCubeSize(std::uint8_t out[12]) const {
    const float sizes[3] = {mWidth, mHeight, mDepth};
    WritePackedSingles(sizes, 3, out);
}

void TCube::DefineProperties(TFiler& filer) {
    TGLSceneObject::DefineProperties(filer);
    // StoresCubeSize is evaluated when this call is made, while the two lambdas use the object's
    // sizes at the time they run.
    filer.DefineBinaryProperty(
        "CubeSize", [this](TBinaryReadStream& s) { ReadCubeSize(s.Bytes().data(), s.Bytes().size()); },
        [this](TBinaryWriteStream& s) {
            std::uint8_t bytes[kCubeSizeBytes];
            WriteCubeSize(bytes);
            s.WriteBuffer(bytes, sizeof bytes);
        },
        StoresCubeSize());
}

void TCube::Assign(const TPersistent* source) {
    if (auto* src = dynamic_cast<const TCube*>(source)) {
        mWidth = src->mWidth;
        mHeight = src->mHeight;
        mDepth = src->mDepth;
        mParts = src->mParts;
        mNormalDirection = src->mNormalDirection;
    }
    TGLSceneObject::Assign(source);
}

TVec4f TCube::AxisAlignedHalfExtents() {
    const TVec4f& s = Scale()->AsVec4();
    return {mWidth * s.x * 0.5f, mHeight * s.y * 0.5f, mDepth * s.z * 0.5f, 0.0f};
}

void TCube::BuildGeometry(TRenderContextInfo&) {
    // The sign turns only the normals; positions and corner order are the same for both
    // directions.
    const float k = mNormalDirection == ndOutside ? 1.0f : -1.0f;
    const float half[3] = {mWidth * 0.5f, mHeight * 0.5f, mDepth * 0.5f};
    glBegin(GL_QUADS);
    for (const TCubeFace& face : kCubeFaces) {
        if (!mParts.Contains(face.part)) continue;
        glNormal3f(SignedAxis(face.normal[0], k), SignedAxis(face.normal[1], k), SignedAxis(face.normal[2], k));
        for (int c = 0; c < 4; ++c) {
            // Normal and texture coordinates must be set before glVertex3f, which takes the
            // current values for its vertex.
            RoutedTexCoord2fv(face.tex[c]);
            glVertex3f(face.corner[c][0] * half[0], face.corner[c][1] * half[1], face.corner[c][2] * half[2]);
        }
    }
    glEnd();
}

// Intersects the ray with the box in local space, where its sides are square to the axes, then
// takes the hit back to world space. From outside the hit is the entry point, from inside the exit
// point. For half depth 0.5, a ray from z = 2 along -1 enters at t = 1.5 and leaves at 2.5, so it
// hits z = 0.5.
bool TCube::IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                         TVec4f* hitNormal) {
    const TVec4f start = WorldToLocal(rayStart);
    const TVec4f vector = WorldToLocal(rayVector);
    const float half[3] = {std::fabs(mWidth) / 2, std::fabs(mHeight) / 2, std::fabs(mDepth) / 2};
    // Slabs: the ray is inside the box between the largest entry and the smallest exit.
    double entry = -INFINITY, exit = INFINITY;
    int entryAxis = -1, exitAxis = -1;
    for (int axis = 0; axis < 3; ++axis) {
        const double s = start[axis], v = vector[axis];
        // A ray parallel to this pair of sides never crosses them: it misses if it starts outside
        // them, and otherwise the axis sets no limit. This also keeps the divisions below from
        // dividing by zero.
        if (v == 0) {
            if (s < -half[axis] || s > half[axis]) return false;
            continue;
        }
        double t0 = (-half[axis] - s) / v, t1 = (half[axis] - s) / v;
        // A ray running towards the negative side meets the positive side first; the swap makes t0
        // the entry either way.
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > entry) {
            entry = t0;
            entryAxis = axis;
        }
        if (t1 < exit) {
            exit = t1;
            exitAxis = axis;
        }
    }
    // Misses when the ray leaves one pair of sides before entering another, or when the whole box
    // lies behind the start.
    if (!(entry <= exit) || exit < 0) return false;
    const bool inside = entry < 0;
    const double t = inside ? exit : entry;
    const int axis = inside ? exitAxis : entryAxis;
    // No axis set a limit, as with a zero ray vector starting inside the box, so there is no face
    // to report.
    if (axis < 0) return false;
    TVec4f local{static_cast<float>(start.x + t * vector.x), static_cast<float>(start.y + t * vector.y),
                 static_cast<float>(start.z + t * vector.z), 1};
    if (hitPoint) *hitPoint = LocalToWorld(local);
    // The sign always gives the outward normal: a ray along -Z entering from above gets +1 on Z,
    // and one along -Z leaving from inside gets -1.
    if (hitNormal) {
        // The face's side: against the ray when entering, with it when leaving. A normal goes
        // through the inverse transposed matrix, which keeps it square to a face under any
        // scale: for a unit axis that is the axis's column of the inverse world matrix.
        const float sign = (vector[axis] > 0) == inside ? 1.0f : -1.0f;
        const TMat4f& inverse = InverseWorldMatrix();
        TVec4f world{sign * inverse[0][axis], sign * inverse[1][axis], sign * inverse[2][axis], 0};
        *hitNormal = Vec4Normalized(world);
    }
    return true;
}

}  // namespace tovaro
