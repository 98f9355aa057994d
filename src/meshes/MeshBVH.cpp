/*
 * Finds the nearest triangle a ray hits, using a binary tree of bounding boxes. Triangles are
 * collected first; Build then reorders them in place so that each leaf covers one contiguous run,
 * and Intersect walks the nodes with a small stack of its own, skipping boxes that begin beyond
 * the best hit so far. Build has to run again after triangles are added, because Intersect reaches
 * triangles only through the nodes.
 */
#include <tovaro/meshes/MeshBVH.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovaro {

namespace {

constexpr uint32_t kLeafSize = 4;
// Median splits halve the triangles at each level, so 2^kMaxDepth is beyond any mesh the
// importer accepts; the limit only bounds the traversal stack.
constexpr int kMaxDepth = 48;

TVec3f Min3(const TVec3f& a, const TVec3f& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
TVec3f Max3(const TVec3f& a, const TVec3f& b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}
TVec3f Sub(const TVec3f& a, const TVec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVec3f Cross(const TVec3f& a, const TVec3f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const TVec3f& a, const TVec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Slab test; the entry distance when the ray meets the box no farther than tMax, else infinity.
float BoxEntry(const TVec3f& lo, const TVec3f& hi, const TVec3f& start, const TVec3f& inv, float tMax) {
    // Starting at 0 rejects boxes behind the ray and gives an entry distance of 0 when the ray
    // starts inside the box.
    float t0 = 0, t1 = tMax;
    for (int axis = 0; axis < 3; ++axis) {
        float a = (lo[axis] - start[axis]) * inv[axis];
        float b = (hi[axis] - start[axis]) * inv[axis];
        // 0 * inf gives NaN when the ray runs inside a slab's plane; a NaN must not reject it.
        if (std::isnan(a)) a = -std::numeric_limits<float>::infinity();
        if (std::isnan(b)) b = std::numeric_limits<float>::infinity();
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return std::numeric_limits<float>::infinity();
    }
    // A ray parallel to a slab and outside it can get here with t0 and t1 both infinite; the
    // infinite result still reads as a miss.
    return t0;
}

}  // namespace

void TMeshBVH::Clear() {
    mTriangles.clear();
    mNodes.clear();
}

void TMeshBVH::AddTriangle(const TVec3f& a, const TVec3f& b, const TVec3f& c) {
    // The id records the order of adding, which the position in mTriangles no longer tells once
    // Build has reordered them.
    mTriangles.push_back({a, b, c, static_cast<uint32_t>(mTriangles.size())});
}

void TMeshBVH::Build() {
    mNodes.clear();
    if (mTriangles.empty()) return;
    // Only an estimate: ten triangles reserve 6 nodes but make 7 (a root, two halves of 5, then
    // runs of 2 and 3 from each).
    mNodes.reserve(2 * (mTriangles.size() / kLeafSize + 1));
    mNodes.emplace_back();
    BuildNode(0, 0, static_cast<uint32_t>(mTriangles.size()), 0);
}

// Fills the already appended node at index from the triangles begin up to but not including end.
// The range must not be empty; a split range holds more than kLeafSize triangles, so neither half
// can be.
void TMeshBVH::BuildNode(uint32_t index, uint32_t begin, uint32_t end, int depth) {
    TVec3f lo = mTriangles[begin].a, hi = lo;
    TVec3f clo{0, 0, 0}, chi{0, 0, 0};
    for (uint32_t i = begin; i < end; ++i) {
        const TTriangle& t = mTriangles[i];
        lo = Min3(lo, Min3(t.a, Min3(t.b, t.c)));
        hi = Max3(hi, Max3(t.a, Max3(t.b, t.c)));
        // The sum of the corners is three times the centroid; leaving out the division changes
        // neither the longest axis nor the order.
        const TVec3f c{t.a.x + t.b.x + t.c.x, t.a.y + t.b.y + t.c.y, t.a.z + t.b.z + t.c.z};
        clo = i == begin ? c : Min3(clo, c);
        chi = i == begin ? c : Max3(chi, c);
    }
    // Indexed, never by reference: the recursion below grows mNodes.
    mNodes[index].lo = lo;
    mNodes[index].hi = hi;
    if (end - begin <= kLeafSize || depth >= kMaxDepth) {
        mNodes[index].first = begin;
        mNodes[index].count = end - begin;
        return;
    }
    const TVec3f extent = Sub(chi, clo);
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
    // Splits by count, not position, so even triangles with equal centroids are divided: 9 become
    // 4 and 5.
    const uint32_t mid = begin + (end - begin) / 2;
    // A full sort is not needed, only that nothing before mid is greater and nothing after it
    // smaller. Only this node's range moves, so finished leaves elsewhere stay valid.
    std::nth_element(mTriangles.begin() + begin, mTriangles.begin() + mid, mTriangles.begin() + end,
                     [axis](const TTriangle& p, const TTriangle& q) {
                         return p.a[axis] + p.b[axis] + p.c[axis] < q.a[axis] + q.b[axis] + q.c[axis];
                     });
    const auto left = static_cast<uint32_t>(mNodes.size());
    mNodes[index].first = left;
    mNodes[index].count = 0;
    // Both children are appended before either is built, which keeps them adjacent: the node
    // stores only the left index, and the right is always first + 1.
    mNodes.emplace_back();
    mNodes.emplace_back();
    BuildNode(left, begin, mid, depth + 1);
    BuildNode(left + 1, mid, end, depth + 1);
}

// The direction need not have unit length, and hit.t is measured in multiples of it: from z = 0
// along (0, 0, 2), a triangle at z = 6 gives 3. On a miss hit is left untouched.
bool TMeshBVH::Intersect(const TVec3f& start, const TVec3f& direction, THit& hit) const {
    if (mNodes.empty()) return false;
    const TVec3f inv{1 / direction.x, 1 / direction.y, 1 / direction.z};
    float best = std::numeric_limits<float>::infinity();
    const TTriangle* bestTriangle = nullptr;
    // An inner node takes one entry off and puts two on, so the stack grows by at most one a level
    // and never holds more than kMaxDepth + 1 entries.
    uint32_t stack[kMaxDepth * 2 + 2];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const TNode& node = mNodes[stack[--top]];
        // Tested again on leaving the stack, since best may have shrunk since the push; this also
        // drops children pushed although the ray misses them.
        if (BoxEntry(node.lo, node.hi, start, inv, best) == std::numeric_limits<float>::infinity()) continue;
        if (node.count == 0) {
            // Nearer child last, so it is taken first and shrinks best for the other.
            const TNode& l = mNodes[node.first];
            const TNode& r = mNodes[node.first + 1];
            const float tl = BoxEntry(l.lo, l.hi, start, inv, best);
            const float tr = BoxEntry(r.lo, r.hi, start, inv, best);
            if (tl <= tr) {
                stack[top++] = node.first + 1;
                stack[top++] = node.first;
            } else {
                stack[top++] = node.first;
                stack[top++] = node.first + 1;
            }
            continue;
        }
        for (uint32_t i = node.first; i < node.first + node.count; ++i) {
            // Moeller and Trumbore, two-sided.
            const TTriangle& tri = mTriangles[i];
            const TVec3f e1 = Sub(tri.b, tri.a), e2 = Sub(tri.c, tri.a);
            const TVec3f p = Cross(direction, e2);
            const float det = Dot(e1, p);
            // Zero means the ray runs parallel to the triangle or the triangle has no area.
            if (det == 0 || !std::isfinite(det)) continue;
            const float invDet = 1 / det;
            const TVec3f s = Sub(start, tri.a);
            const float u = Dot(s, p) * invDet;
            // u and v are the weights of corners b and c; the point lies inside when both are at
            // least 0 and their sum is at most 1.
            if (u < 0 || u > 1) continue;
            const TVec3f q = Cross(s, e1);
            const float v = Dot(direction, q) * invDet;
            if (v < 0 || u + v > 1) continue;
            const float t = Dot(e2, q) * invDet;
            if (t >= 0 && t < best) {
                best = t;
                bestTriangle = &tri;
            }
        }
    }
    if (!bestTriangle) return false;
    // The normal follows the winding a, b, c and is not turned towards the ray, so a hit from
    // behind gets the same one.
    TVec3f n = Cross(Sub(bestTriangle->b, bestTriangle->a), Sub(bestTriangle->c, bestTriangle->a));
    const float length = std::sqrt(Dot(n, n));
    if (length > 0) n = {n.x / length, n.y / length, n.z / length};
    hit.t = best;
    hit.normal = n;
    hit.triangle = bestTriangle->id;
    return true;
}

}  // namespace tovaro
