/*
 * Builds, grows and re-bounds axis-aligned boxes in place, treating each axis separately and never
 * checking that min stays below max.
 */
#include <tovaro/base/AxisBox.h>

#include <cmath>

#include <tovaro/base/VectorGeometry.h>

namespace tovaro {

namespace {

void IncludeOnAxis(float& min, float& max, float value) {
    // A NaN already in min is replaced by the next value, but one in max stays, since comparisons
    // with NaN are false.
    if (!(value >= min)) min = value;
    if (value > max) max = value;
}

}  // namespace

void BoxFromHalfExtents(TAxisBox& box, const TVec4f& halfExtents) {
    box.max = {std::fabs(halfExtents.x), std::fabs(halfExtents.y), std::fabs(halfExtents.z)};
    box.min = {-box.max.x, -box.max.y, -box.max.z};
}

void BoxIncludePoint(TAxisBox& box, const TVec3f& p) {
    for (int i = 0; i < 3; ++i) IncludeOnAxis(box.min[i], box.max[i], p[i]);
}

void BoxMerge(TAxisBox& box, const TAxisBox& other) {
    for (int i = 0; i < 3; ++i) {
        if (!(other.min[i] >= box.min[i])) box.min[i] = other.min[i];
        if (other.max[i] > box.max[i]) box.max[i] = other.max[i];
    }
}

void BoxTransform(TAxisBox& box, const TMat4f& m) {
    // Copies, because the box is overwritten below while its old corners are still needed.
    const TVec3f a = box.min;
    const TVec3f b = box.max;
    const TVec3f first = Mat4TransformPoint3(a, m);
    // Starting from a transformed corner keeps the old bounds and the origin out of the result.
    box.min = first;
    box.max = first;
    const TVec3f others[7] = {
        {b.x, a.y, a.z}, {a.x, b.y, a.z}, {b.x, b.y, a.z}, {a.x, a.y, b.z},
        {b.x, a.y, b.z}, {a.x, b.y, b.z}, b,
    };
    for (const TVec3f& corner : others) BoxIncludePoint(box, Mat4TransformPoint3(corner, m));
}

}  // namespace tovaro
