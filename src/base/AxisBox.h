// Axis-aligned bounding boxes: built from half extents, grown by points and other boxes, and
// re-bounded after a matrix transformation. Hierarchical visibility culling builds the box of a
// scene object together with its descendants from these.
//
// Plain values owned by whoever holds them. A box is valid when no min exceeds its max; the
// operations neither check nor repair that.
#pragma once

#include <tovaro/base/VectorTypes.h>

namespace tovaro {

// Six singles: min x, min y, min z, then max x, max y, max z.
struct TAxisBox {
    TVec3f min;
    TVec3f max;
};

static_assert(sizeof(TAxisBox) == 24, "TAxisBox must be six unpadded singles");

// max = (|hx|, |hy|, |hz|), min = -max; w is ignored.
void BoxFromHalfExtents(TAxisBox& box, const TVec4f& halfExtents);

// Grows the box to hold p. A NaN coordinate replaces the min on its axis but never the max:
// the min test is "not >= min", the max test "> max".
void BoxIncludePoint(TAxisBox& box, const TVec3f& p);

// Grows the box to hold other, with the same comparisons as BoxIncludePoint.
void BoxMerge(TAxisBox& box, const TAxisBox& other);

// The axis-aligned box of the box's eight corners transformed as points by m (row vector times
// matrix, translation row added, column 3 ignored). In general larger than the box of the
// transformed object itself.
void BoxTransform(TAxisBox& box, const TMat4f& m);

}  // namespace tovaro
