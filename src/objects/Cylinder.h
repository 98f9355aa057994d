// The solids of revolution drawn through GLU along the local Y axis: TCylinderBase holds what
// they share (bottom radius, height, slices, stacks, loops); TCone, TCylinder and TAnnulus add
// their parts and radii. The arrow line (ArrowLine.h) derives from the same base. GLU draws along
// its +Z, so each build turns it by -90 degrees about X first.
#pragma once

#include <cstdint>
#include <string>

#include <tovaro/objects/GeometryKey.h>
#include <tovaro/objects/QuadricObject.h>

namespace tovaro {

enum TConePart : std::uint8_t { coSides, coBottom };
using TConeParts = TSet<TConePart, std::uint8_t>;
inline constexpr const char* kConePartNames[] = {"coSides", "coBottom"};

enum TCylinderPart : std::uint8_t { cySides, cyBottom, cyTop };
using TCylinderParts = TSet<TCylinderPart, std::uint8_t>;
inline constexpr const char* kCylinderPartNames[] = {"cySides", "cyBottom", "cyTop"};

enum TCylinderAlignment : std::uint8_t { caCenter, caTop, caBottom };
inline constexpr const char* kCylinderAlignmentNames[] = {"caCenter", "caTop", "caBottom"};

enum TAnnulusPart : std::uint8_t { anInnerSides, anOuterSides, anBottom, anTop };
using TAnnulusParts = TSet<TAnnulusPart, std::uint8_t>;
inline constexpr const char* kAnnulusPartNames[] = {"anInnerSides", "anOuterSides", "anBottom", "anTop"};

class TCylinderBase : public TQuadricObject {
    TOVARO_CLASS(TCylinderBase)
public:
    explicit TCylinderBase(TComponent* owner) : TQuadricObject(owner) {}

    float BottomRadius() const { return mBottomRadius; }
    void SetBottomRadius(float value);
    std::int32_t Slices() const { return mSlices; }
    void SetSlices(std::int32_t value);
    std::int32_t Stacks() const { return mStacks; }
    void SetStacks(std::int32_t value);
    // Values below 1 are ignored.
    std::int32_t Loops() const { return mLoops; }
    void SetLoops(std::int32_t value);
    float Height() const { return mHeight; }
    void SetHeight(float value);

    // From another cylinder base: the five values, then the quadric object's assignment.
    void Assign(const TPersistent* source) override;

protected:
    // A key (see SharedGeometryKey) starting with the quadric settings and the five values.
    TGeometryKey BaseGeometryKey(std::string& key, const char* className) const;

private:
    float mBottomRadius = 0.5f;
    std::int32_t mSlices = 16;
    std::int32_t mStacks = 4;
    std::int32_t mLoops = 1;
    float mHeight = 1.0f;
};

// A cone with its base circle at y = -Height/2 and its apex at +Height/2.
class TCone : public TCylinderBase {
    TOVARO_CLASS(TCone)
public:
    explicit TCone(TComponent* owner) : TCylinderBase(owner) {}

    TConeParts Parts() const { return mParts; }
    void SetParts(TConeParts value);

    void Assign(const TPersistent* source) override;
    TVec4f AxisAlignedHalfExtents() override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    bool SharedGeometryKey(std::string& key) const override;

private:
    TConeParts mParts{coSides, coBottom};
};

// A cylinder (or truncated cone) between two caps; Alignment places the origin at its centre,
// its top or its bottom.
class TCylinder : public TCylinderBase {
    TOVARO_CLASS(TCylinder)
public:
    explicit TCylinder(TComponent* owner) : TCylinderBase(owner) {}

    TCylinderParts Parts() const { return mParts; }
    void SetParts(TCylinderParts value);
    float TopRadius() const { return mTopRadius; }
    void SetTopRadius(float value);
    TCylinderAlignment Alignment() const { return mAlignment; }
    void SetAlignment(TCylinderAlignment value);

    // Parts and TopRadius (not the alignment), then the cylinder base's assignment.
    void Assign(const TPersistent* source) override;
    TVec4f AxisAlignedHalfExtents() override;
    // A straight cylinder of TopRadius between the cap planes of the alignment; only the parts
    // drawn can be hit. rayVector need not be of unit length.
    bool IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                      TVec4f* hitNormal) override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    bool SharedGeometryKey(std::string& key) const override;

private:
    TCylinderParts mParts{cySides, cyBottom, cyTop};
    TCylinderAlignment mAlignment = caCenter;
    float mTopRadius = 0.5f;
};

// A thick-walled tube: outer radii BottomRadius and TopRadius, inner radii BottomInnerRadius and
// TopInnerRadius, centred on the origin.
class TAnnulus : public TCylinderBase {
    TOVARO_CLASS(TAnnulus)
public:
    explicit TAnnulus(TComponent* owner) : TCylinderBase(owner) {}

    TAnnulusParts Parts() const { return mParts; }
    void SetParts(TAnnulusParts value);
    float BottomInnerRadius() const { return mBottomInnerRadius; }
    void SetBottomInnerRadius(float value);
    float TopInnerRadius() const { return mTopInnerRadius; }
    void SetTopInnerRadius(float value);
    float TopRadius() const { return mTopRadius; }
    void SetTopRadius(float value);

    void Assign(const TPersistent* source) override;
    TVec4f AxisAlignedHalfExtents() override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    bool SharedGeometryKey(std::string& key) const override;

private:
    TAnnulusParts mParts{anInnerSides, anOuterSides, anBottom, anTop};
    float mBottomInnerRadius = 0.3f;
    float mTopInnerRadius = 0.3f;
    float mTopRadius = 0.5f;
};

// The half extents of a solid of revolution whose larger radius is the larger of the two given,
// times Scale.
TVec4f RevolutionHalfExtents(float topRadius, float bottomRadius, float height, const TVec4f& scale);

}  // namespace tovaro
