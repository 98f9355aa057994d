// Ray and visibility tests for hit testing and culling: ray against plane, ray against sphere,
// and whether a sphere or an axis-aligned box lies certainly outside the camera's view.
//
// Pure functions over plain values; nothing is owned or kept.
#pragma once

#include <tovaro/base/VectorGeometry.h>

namespace tovaro {

// True when the ray crosses the plane in front of its start. Both directions are expected to
// have w = 0 (the dot products take all four components). With hit given, it receives the
// crossing, and a crossing behind the start gives false; without it only the non-parallel test
// is made.
bool RayHitsPlane(const TVec4f& rayStart, const TVec4f& rayDir, const TVec4f& planePoint,
                  const TVec4f& planeNormal, TVec4f* hit = nullptr);

// Number of intersections ahead of the start (0, 1 or 2), nearest first. rayDir must be of unit
// length. A start inside the sphere gives 1 with the exit point; a tangent gives 1 only when the
// tangent point is ahead.
int RayHitsSphere(const TVec4f& rayStart, const TVec4f& rayDir, const TVec4f& centre, double radius,
                  TVec4f& hit1, TVec4f& hit2);

// True when the sphere certainly lies outside the view described by clip (a conservative cone
// test: false does not mean visible).
bool SphereOutsideView(const TVec4f& centre, const TRenderContextClippingInfo& clip, double radius);
// SphereOutsideView of the sphere through the box's corners.
bool BoxOutsideView(const TVec3f& min, const TVec3f& max, const TRenderContextClippingInfo& clip);

}  // namespace tovaro
