/*
 * Projects onto a direction with dot products to decide what a ray meets and what the view can
 * skip. The ray functions find a distance along the ray first and write an output point only for
 * an intersection they report. For visibility, a box is reduced to its enclosing sphere, which is
 * tested by depth and then against a widening cone.
 */
#include <tovaro/base/RayTests.h>

namespace tovaro {

bool RayHitsPlane(const TVec4f& rayStart, const TVec4f& rayDir, const TVec4f& planePoint,
                  const TVec4f& planeNormal, TVec4f* hit) {
    const double d = Vec4Dot(rayDir, planeNormal);
    bool result = d > SmallThreshold || d < -SmallThreshold;
    if (result && hit) {
        const double t = Vec4Dot(Vec4Diff(planePoint, rayStart), planeNormal) / d;
        // A start exactly on the plane gives t = 0 and counts as no crossing.
        if (t > 0) {
            *hit = Vec4Blend(rayStart, rayDir, 1.0, t);
        } else {
            result = false;
        }
    }
    return result;
}

int RayHitsSphere(const TVec4f& rayStart, const TVec4f& rayDir, const TVec4f& centre, double radius,
                  TVec4f& hit1, TVec4f& hit2) {
    // p is the ray's closest point to the centre. From the origin along +x, with centre (5, 0, 0)
    // and radius 3, d is 5 and e is 3, so the hits lie at distances 2 and 8.
    const double d = Vec4Dot(rayDir, Vec4Diff(centre, rayStart));
    const TVec4f p = Vec4Blend(rayStart, rayDir, 1.0, d);
    const double q = radius * radius - Vec4DistanceSq(centre, p);
    if (q < 0) return 0;
    if (q == 0) {
        if (d > 0) {
            hit1 = p;
            return 1;
        }
        return 0;
    }
    if (q > 0) {
        const double e = std::sqrt(q);
        if (d - e >= 0) {
            hit1 = Vec4Blend(rayStart, rayDir, 1.0, d - e);
            hit2 = Vec4Blend(rayStart, rayDir, 1.0, d + e);
            return 2;
        }
        if (d + e >= 0) {
            hit1 = Vec4Blend(rayStart, rayDir, 1.0, d + e);
            return 1;
        }
    }
    return 0;
}

bool SphereOutsideView(const TVec4f& centre, const TRenderContextClippingInfo& clip, double radius) {
    const TVec3f v{centre.x - clip.origin.x, centre.y - clip.origin.y, centre.z - clip.origin.z};
    const TVec3f dir{clip.clippingDirection.x, clip.clippingDirection.y, clip.clippingDirection.z};
    const double z = Vec3Dot(v, dir);
    if (z + radius <= 0) return true;
    if (z - radius >= clip.farClippingDistance) return true;
    if (z > 0) {
        const TVec3f axisPoint = Vec3Scaled(dir, z);
        // With z 10, viewPortRadius 0.5 and radius 1, reach is 6.5, so a centre 7 off the axis is
        // outside.
        const double spread = 1.1 * z * clip.viewPortRadius;
        const double reach = spread + radius;
        return reach * reach < Vec3DistanceSq(v, axisPoint);
    }
    return radius * radius < Vec3LengthSq(v);
}

bool BoxOutsideView(const TVec3f& min, const TVec3f& max, const TRenderContextClippingInfo& clip) {
    const TVec4f centre{static_cast<float>((double(min.x) + max.x) * 0.5),
                        static_cast<float>((double(min.y) + max.y) * 0.5),
                        static_cast<float>((double(min.z) + max.z) * 0.5), 1.0f};
    return SphereOutsideView(centre, clip, Vec3Distance(min, max) * 0.5);
}

}  // namespace tovaro
