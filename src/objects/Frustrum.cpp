/*
 * Builds a cut-off pyramid as quads and keeps its sizes consistent and storable. Each setter
 * leaves early on an equal value, the size setters also on a refused one; otherwise it stores the
 * value and invalidates the structure. For streaming, DefineProperties hands the filer a reader
 * and a writer that must agree on the order of the four sizes. BuildGeometry derives the top
 * rectangle from the heights and emits the chosen faces.
 */
#include <tovaro/objects/Frustrum.h>

#include <cmath>

#include <tovaro/component/Filer.h>
#include <tovaro/component/Properties.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/TexCoordRouting.h>
#include <tovaro/objects/PackedSingles.h>

namespace tovaro {

namespace {

constexpr std::size_t kFrustrumSizeBytes = 16;

// Sets the texture coordinate before the vertex, because glVertex3f takes whatever coordinate and
// normal are current at that moment. Has to be called between glBegin and glEnd.
void Corner(float s, float t, float x, float y, float z) {
    const float tex[2] = {s, t};
    RoutedTexCoord2fv(tex);
    glVertex3f(x, y, z);
}

}  // namespace

TOVARO_DEFINE_CLASS_INFO(TFrustrum, TGLSceneObject,
                         [](TObject* owner) -> TObject* { return new TFrustrum(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TFrustrum) {
    using T = TFrustrum;
    // The sizes are not stored one by one, since DefineProperties writes all four in a single
    // block.
    props.Float("ApexHeight", &T::ApexHeight, &T::SetApexHeight).Stored(false);
    props.Float("BaseDepth", &T::BaseDepth, &T::SetBaseDepth).Stored(false);
    props.Float("BaseWidth", &T::BaseWidth, &T::SetBaseWidth).Stored(false);
    props.Float("Height", &T::Height, &T::SetHeight).Stored(false);
    props.Set("Parts", &T::Parts, &T::SetParts, kFrustrumPartNames).Default(kAllFrustrumParts);
    props.Enum("NormalDirection", &T::NormalDirection, &T::SetNormalDirection, kNormalDirectionNames)
        .Default(ndOutside);
}

void TFrustrum::SetApexHeight(float value) {
    // Written as !(value >= 0) so that NaN is refused as well as negative values; zero is
    // accepted.
    if (value == mApexHeight || !(value >= 0)) return;
    mApexHeight = value;
    // Writes the field directly instead of calling SetHeight. With Height 0.5, an ApexHeight of
    // 0.3 makes both 0.3.
    if (mApexHeight < mHeight) mHeight = mApexHeight;
    InvalidateStructure();
}

void TFrustrum::SetHeight(float value) {
    if (value == mHeight || !(value >= 0)) return;
    mHeight = value;
    if (mHeight > mApexHeight) mApexHeight = mHeight;
    InvalidateStructure();
}

void TFrustrum::SetBaseDepth(float value) {
    if (value == mBaseDepth || !(value >= 0)) return;
    mBaseDepth = value;
    InvalidateStructure();
}

void TFrustrum::SetBaseWidth(float value) {
    if (value == mBaseWidth || !(value >= 0)) return;
    mBaseWidth = value;
    InvalidateStructure();
}

void TFrustrum::SetParts(TFrustrumParts value) {
    if (value == mParts) return;
    mParts = value;
    InvalidateStructure();
}

void TFrustrum::SetNormalDirection(TNormalDirection value) {
    if (value == mNormalDirection) return;
    mNormalDirection = value;
    InvalidateStructure();
}

bool TFrustrum::StoresFrustrumSize() const {
    // Must match the member initialisers in the class: a frustrum with exactly these sizes is
    // stored without the block, so after loading it has whatever a new object starts with.
    return mApexHeight != 1.0f || mBaseDepth != 1.0f || mBaseWidth != 1.0f || mHeight != 0.5f;
}

void TFrustrum::ReadFrustrumSize(const std::uint8_t* data, std::size_t size) {
    // Read into a local array first, so a failed read leaves the fields as they were. The order
    // matches WriteFrustrumSize.
    float sizes[4];
    ReadPackedSingles("FrustrumSize", data, size, sizes, 4);
    mApexHeight = sizes[0];
    mBaseDepth = sizes[1];
    mBaseWidth = sizes[2];
    mHeight = sizes[3];
}

void TFrustrum::WriteFrustrumSize(std::uint8_t out[16]) const {
    const float sizes[4] = {mApexHeight, mBaseDepth, mBaseWidth, mHeight};
    WritePackedSingles(sizes, 4, out);
}

void TFrustrum::DefineProperties(TFiler& filer) {
    TGLSceneObject::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "FrustrumSize", [this](TBinaryReadStream& s) { ReadFrustrumSize(s.Bytes().data(), s.Bytes().size()); },
        [this](TBinaryWriteStream& s) {
            std::uint8_t bytes[kFrustrumSizeBytes];
            WriteFrustrumSize(bytes);
            s.WriteBuffer(bytes, sizeof bytes);
        },
        StoresFrustrumSize());
}

void TFrustrum::Assign(const TPersistent* source) {
    if (auto* src = dynamic_cast<const TFrustrum*>(source)) {
        mApexHeight = src->mApexHeight;
        mBaseDepth = src->mBaseDepth;
        mBaseWidth = src->mBaseWidth;
        mHeight = src->mHeight;
        mParts = src->mParts;
        mNormalDirection = src->mNormalDirection;
    }
    TGLSceneObject::Assign(source);
}

void TFrustrum::BuildGeometry(TRenderContextInfo&) {
    // Flips the normals only; the order of the corners, and with it the winding, stays the same.
    const float k = mNormalDirection == ndOutside ? 1.0f : -1.0f;
    const float hw = mBaseWidth * 0.5f, hd = mBaseDepth * 0.5f, h = mHeight;
    // A flat frustrum (apex at the base) has no top face; its size would be 0 / 0.
    const float cut = mApexHeight > 0 ? (mApexHeight - mHeight) / mApexHeight : 0.0f;
    // By similar triangles the top shrinks with the height left above it: ApexHeight 1 and Height
    // 0.5 give a cut of 0.5, so a base 1 wide gets a top 0.5 wide (tw = 0.25).
    const float tw = cut * hw, td = cut * hd;
    glBegin(GL_QUADS);
    if (mParts.Contains(fpFront) || mParts.Contains(fpBack)) {
        // The slope of the front and back faces; atan2(A, hd) equals atan2(A / hd, 1) and stays
        // finite when the base has no depth.
        const float a = std::atan2(mApexHeight, hd);
        // The face rises by ApexHeight over a run of hd, so its outward normal is (0, cos a, sin
        // a): for ApexHeight 1 and BaseDepth 1, about (0, 0.45, 0.89).
        const float sa = std::sin(a), ca = std::cos(a);
        if (mParts.Contains(fpFront)) {
            glNormal3f(0, k * ca, k * sa);
            Corner(1, 1, tw, h, td);
            Corner(0, 1, -tw, h, td);
            Corner(0, 0, -hw, 0, hd);
            Corner(1, 0, hw, 0, hd);
        }
        if (mParts.Contains(fpBack)) {
            glNormal3f(0, k * ca, -k * sa);
            Corner(0, 1, tw, h, -td);
            Corner(0, 0, hw, 0, -hd);
            Corner(1, 0, -hw, 0, -hd);
            Corner(1, 1, -tw, h, -td);
        }
    }
    if (mParts.Contains(fpLeft) || mParts.Contains(fpRight)) {
        const float b = std::atan2(mApexHeight, hw);
        const float sb = std::sin(b), cb = std::cos(b);
        if (mParts.Contains(fpLeft)) {
            glNormal3f(-k * sb, k * cb, 0);
            Corner(1, 1, -tw, h, td);
            Corner(0, 1, -tw, h, -td);
            Corner(0, 0, -hw, 0, -hd);
            Corner(1, 0, -hw, 0, hd);
        }
        if (mParts.Contains(fpRight)) {
            glNormal3f(k * sb, k * cb, 0);
            Corner(0, 1, tw, h, td);
            Corner(0, 0, hw, 0, hd);
            Corner(1, 0, hw, 0, -hd);
            Corner(1, 1, tw, h, -td);
        }
    }
    // When Height equals ApexHeight the top is a single point, and each side quad narrows to a
    // triangle with two corners at the apex.
    if (mParts.Contains(fpTop) && mHeight < mApexHeight) {
        glNormal3f(0, k, 0);
        Corner(0, 1, -tw, h, -td);
        Corner(0, 0, -tw, h, td);
        Corner(1, 0, tw, h, td);
        Corner(1, 1, tw, h, -td);
    }
    if (mParts.Contains(fpBottom)) {
        glNormal3f(0, -k, 0);
        Corner(0, 0, -hw, 0, -hd);
        Corner(1, 0, hw, 0, -hd);
        Corner(1, 1, hw, 0, hd);
        Corner(0, 1, -hw, 0, hd);
    }
    glEnd();
}

}  // namespace tovaro
