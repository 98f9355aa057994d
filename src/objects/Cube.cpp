#include "objects/Cube.h"

#include <cmath>

#include "base/VectorGeometry.h"
#include "component/Filer.h"
#include "component/Properties.h"
#include "core/GLStateCache.h"
#include "gl/GLBinding.h"
#include "gl/TexCoordRouting.h"
#include "objects/PackedSingles.h"

namespace tovaro {

namespace {

constexpr std::size_t kCubeSizeBytes = 12;

// One face of the box: which part it is, its normal before the inside/outside sign, and its
// corners as (s, t) and the signs of the half sizes.
struct TCubeFace {
    TCubePart part;
    float normal[3];
    float tex[4][2];
    float corner[4][3];
};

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

void DrawWireCube(bool dashed, const TVec4f& colour, float size) {
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_SMOOTH);
    if (dashed) {
        glEnable(GL_LINE_STIPPLE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glLineStipple(1, 0xCCCC);
    }
    glLineWidth(1.0f);
    const float h = size * 0.5f;
    ResetMaterialState();
    glColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION);
    glEnable(GL_COLOR_MATERIAL);
    glColor4fv(&colour.x);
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
        mEdgeColor->SetColorValue(src->mEdgeColor->ColorValue());
        mVisibleAtRunTime = src->mVisibleAtRunTime;
        SignalChange(this);
    }
    TGLImmaterialSceneObject::Assign(source);
}

TVec4f TDummyCube::AbsoluteBarycenter() {
    if (ChildCount() == 0) return TGLImmaterialSceneObject::AbsoluteBarycenter();
    TVec4f sum{0, 0, 0, 0};
    for (int i = 0; i < ChildCount(); ++i) Vec4AddTo(sum, ChildAt(i)->AbsoluteBarycenter());
    return Vec4Scaled(sum, 1.0 / ChildCount());
}

TVec4f TDummyCube::AxisAlignedHalfExtents() {
    return Vec4Scaled(Scale()->AsVec4(), std::fabs(mCubeSize) * 0.5);
}

bool TDummyCube::IntersectRay(const TVec4f&, const TVec4f&, TVec4f*, TVec4f*) { return false; }

void TDummyCube::BuildGeometry(TRenderContextInfo&) {
    if (IsDesigning() || mVisibleAtRunTime) DrawWireCube(true, mEdgeColor->ColorValue(), mCubeSize);
}

// ---- TCube ----

TOVARO_DEFINE_CLASS_INFO(TCube, TGLSceneObject,
                         [](TObject* owner) -> TObject* { return new TCube(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TCube) {
    props.Float("CubeWidth", &TCube::CubeWidth, &TCube::SetCubeWidth).Stored(false);
    props.Float("CubeHeight", &TCube::CubeHeight, &TCube::SetCubeHeight).Stored(false);
    props.Float("CubeDepth", &TCube::CubeDepth, &TCube::SetCubeDepth).Stored(false);
    props.Enum("NormalDirection", &TCube::NormalDirection, &TCube::SetNormalDirection, kNormalDirectionNames)
        .Default(ndOutside);
    props.Set("Parts", &TCube::Parts, &TCube::SetParts, kCubePartNames).Default(kAllCubeParts);
}

TCube::TCube(TComponent* owner) : TGLSceneObject(owner) { SetObjectStyle(ObjectStyle() + NoDisplayList); }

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

bool TCube::StoresCubeSize() const { return mWidth != 1.0f || mHeight != 1.0f || mDepth != 1.0f; }

void TCube::ReadCubeSize(const std::uint8_t* data, std::size_t size) {
    float sizes[3];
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
    const float k = mNormalDirection == ndOutside ? 1.0f : -1.0f;
    const float half[3] = {mWidth * 0.5f, mHeight * 0.5f, mDepth * 0.5f};
    glBegin(GL_QUADS);
    for (const TCubeFace& face : kCubeFaces) {
        if (!mParts.Contains(face.part)) continue;
        glNormal3f(SignedAxis(face.normal[0], k), SignedAxis(face.normal[1], k), SignedAxis(face.normal[2], k));
        for (int c = 0; c < 4; ++c) {
            RoutedTexCoord2fv(face.tex[c]);
            glVertex3f(face.corner[c][0] * half[0], face.corner[c][1] * half[1], face.corner[c][2] * half[2]);
        }
    }
    glEnd();
}

}  // namespace tovaro
