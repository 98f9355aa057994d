// TDisk: a flat disk, ring or sector in the local XY plane, facing +Z, drawn with
// gluPartialDisk. Owned by the scene tree like every scene object.
#pragma once

#include <cstdint>
#include <string>

#include <tovaro/objects/QuadricObject.h>

namespace tovaro {

class TDisk : public TQuadricObject {
    TOVARO_CLASS(TDisk)
public:
    explicit TDisk(TComponent* owner) : TQuadricObject(owner) {}

    // Degrees; GLU's convention: 0 along +Y, growing clockwise towards +X.
    float StartAngle() const { return mStartAngle; }
    void SetStartAngle(float value);
    float SweepAngle() const { return mSweepAngle; }
    void SetSweepAngle(float value);
    float OuterRadius() const { return mOuterRadius; }
    void SetOuterRadius(float value);
    float InnerRadius() const { return mInnerRadius; }
    void SetInnerRadius(float value);
    std::int32_t Slices() const { return mSlices; }
    void SetSlices(std::int32_t value);
    std::int32_t Loops() const { return mLoops; }
    void SetLoops(std::int32_t value);

    void Assign(const TPersistent* source) override;
    TVec4f AxisAlignedHalfExtents() override;
    // The full ring between InnerRadius and OuterRadius in the object's plane; the angles are
    // not tested. A hit point outside the ring is still written before the miss is reported.
    bool IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                      TVec4f* hitNormal) override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    bool SharedGeometryKey(std::string& key) const override;

private:
    float mStartAngle = 0;
    float mSweepAngle = 360;
    float mOuterRadius = 0.5f;
    float mInnerRadius = 0;
    std::int32_t mSlices = 16;
    std::int32_t mLoops = 2;
};

}  // namespace tovaro
