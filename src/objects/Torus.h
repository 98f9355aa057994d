// TTorus: a ring of circular cross-section lying in the local XY plane around the Z axis, drawn
// as one quad strip per ring segment, and hit-tested exactly by solving the quartic of a ray
// against the ring. Owned by the scene tree like every scene object.
#pragma once

#include <cstdint>

#include <tovaro/scene/GLSceneObject.h>

namespace tovaro {

class TTorus : public TGLSceneObject {
    TOVARO_CLASS(TTorus)
public:
    explicit TTorus(TComponent* owner) : TGLSceneObject(owner) {}

    // Segments around the ring; stored raised to at least 2.
    std::uint32_t Rings() const { return mRings; }
    void SetRings(std::uint32_t value);
    // Segments around the tube; stored raised to at least 3.
    std::uint32_t Sides() const { return mSides; }
    void SetSides(std::uint32_t value);
    float MinorRadius() const { return mMinorRadius; }
    void SetMinorRadius(float value);
    float MajorRadius() const { return mMajorRadius; }
    void SetMajorRadius(float value);

    // The box of the ring as it is drawn: |Major| + |Minor| across X and Y, |Minor| along Z,
    // times Scale.
    TVec4f AxisAlignedHalfExtents() override;
    // The first crossing of the ray with the ring surface ahead of the start. The normal points
    // from the nearest point of the tube's centre circle to the hit (not normalised).
    bool IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                      TVec4f* hitNormal) override;
    void BuildGeometry(TRenderContextInfo& rci) override;

private:
    std::uint32_t mRings = 25;
    std::uint32_t mSides = 15;
    float mMinorRadius = 0.1f;
    float mMajorRadius = 0.4f;
};

}  // namespace tovaro
