// TSphere: a sphere, or a band of latitudes and longitudes of one, with optional caps closing the
// openings at the top and bottom latitude limits. Unlike the other round primitives it
// tessellates itself (triangle strips from Top down to Bottom, fans for the caps) instead of
// going through GLU. Owned by the scene tree like every scene object.
#pragma once

#include <cstdint>
#include <string>

#include <tovaro/objects/QuadricObject.h>

namespace tovaro {

enum TCapType : std::uint8_t { ctNone, ctCenter, ctFlat };
inline constexpr const char* kCapTypeNames[] = {"ctNone", "ctCenter", "ctFlat"};

// Latitude limits, degrees, -90..90.
using TAngleLimit1 = std::int8_t;
// Longitude limits, degrees, 0..360.
using TAngleLimit2 = std::uint16_t;

class TSphere : public TQuadricObject {
    TOVARO_CLASS(TSphere)
public:
    explicit TSphere(TComponent* owner) : TQuadricObject(owner) {}

    float Radius() const { return mRadius; }
    void SetRadius(float value);
    // 0 is stored as 1; negative counts are kept and draw nothing of what depends on them.
    std::int32_t Slices() const { return mSlices; }
    void SetSlices(std::int32_t value);
    std::int32_t Stacks() const { return mStacks; }
    void SetStacks(std::int32_t value);
    // Values outside -90..90 are an assertion failure (the type cannot hold them).
    TAngleLimit1 Top() const { return mTop; }
    void SetTop(TAngleLimit1 value);
    TAngleLimit1 Bottom() const { return mBottom; }
    void SetBottom(TAngleLimit1 value);
    // Start must not pass Stop, nor Stop fall below Start: an assertion failure, nothing stored.
    // Values above 360 are an assertion failure too.
    TAngleLimit2 Start() const { return mStart; }
    void SetStart(TAngleLimit2 value);
    TAngleLimit2 Stop() const { return mStop; }
    void SetStop(TAngleLimit2 value);
    TCapType TopCap() const { return mTopCap; }
    void SetTopCap(TCapType value);
    TCapType BottomCap() const { return mBottomCap; }
    void SetBottomCap(TCapType value);

    // From another sphere: radius, counts and angle limits (not the caps), then the quadric
    // object's assignment.
    void Assign(const TPersistent* source) override;
    TVec4f AxisAlignedHalfExtents() override;
    // The full sphere of Radius, whatever the limits and caps.
    bool IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                      TVec4f* hitNormal) override;
    void BuildGeometry(TRenderContextInfo& rci) override;
    bool SharedGeometryKey(std::string& key) const override;

private:
    float mRadius = 0.5f;
    std::int32_t mSlices = 16;
    std::int32_t mStacks = 16;
    TAngleLimit1 mTop = 90;
    TAngleLimit1 mBottom = -90;
    TAngleLimit2 mStart = 0;
    TAngleLimit2 mStop = 360;
    TCapType mTopCap = ctNone;
    TCapType mBottomCap = ctNone;
};

}  // namespace tovaro
