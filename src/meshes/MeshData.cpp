/*
 * Derives counts, bounds and radius by passes over the groups, and a ray structure on demand.
 * Finish must run again whenever positions move; Bvh must wait until they are final, as its tree
 * is built once.
 */
#include <tovaro/meshes/MeshData.h>

#include <algorithm>
#include <cmath>

namespace tovaro {

size_t TMeshData::TriangleCount() const {
    size_t n = 0;
    for (const TMeshGroup& g : groups)
        if (g.primitive == TMeshPrimitive::triangles) n += g.indices.size() / 3;
    return n;
}

size_t TMeshData::VertexCount() const {
    size_t n = 0;
    for (const TMeshGroup& g : groups) n += g.positions.size();
    return n;
}

void TMeshData::Finish() {
    bool first = true;
    double farthest = 0;
    for (const TMeshGroup& g : groups) {
        for (const TVec3f& p : g.positions) {
            // Squared in double, because a float square overflows beyond about 1.8e19.
            farthest = std::max(farthest, double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
            if (first) {
                // Seeding from the first vertex lets a repeated call drop the old bounds.
                boundsMin = boundsMax = p;
                first = false;
                continue;
            }
            boundsMin = {std::min(boundsMin.x, p.x), std::min(boundsMin.y, p.y), std::min(boundsMin.z, p.z)};
            boundsMax = {std::max(boundsMax.x, p.x), std::max(boundsMax.y, p.y), std::max(boundsMax.z, p.z)};
        }
    }
    // The cast may round down; one float step up keeps the farthest vertex within radius.
    radius = std::nextafter(static_cast<float>(std::sqrt(farthest)), INFINITY);
}

const TMeshBVH& TMeshData::Bvh() const {
    std::call_once(mBvhBuilt, [this] {
        for (const TMeshGroup& g : groups) {
            if (g.primitive != TMeshPrimitive::triangles) continue;  // lines and points have no area to hit
            // Seven indices give triangles at 0 and 3, matching TriangleCount's 7 / 3 = 2.
            for (size_t i = 0; i + 2 < g.indices.size(); i += 3)
                mBvh.AddTriangle(g.positions[g.indices[i]], g.positions[g.indices[i + 1]],
                                 g.positions[g.indices[i + 2]]);
        }
        mBvh.Build();
    });
    return mBvh;
}

}  // namespace tovaro
