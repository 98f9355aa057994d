// A bounding-volume hierarchy over a mesh's triangles, for exact ray tests: built once when the
// mesh is imported, then only read. Nodes split the triangles at the median of their centres
// along the longest axis, so the depth is about log2(n / leaf size) whatever the mesh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <tovaro/base/VectorTypes.h>

namespace tovaro {

class TMeshBVH {
public:
    // The nearest triangle a ray meets.
    struct THit {
        float t = 0;          // ray parameter: the point is start + t * direction
        TVec3f normal{0, 0, 0};  // of the triangle as wound (counter-clockwise front), unit length
        uint32_t triangle = 0;   // index in the order triangles were added
    };

    void Clear();
    // Triangles are added, then Build is called once.
    void AddTriangle(const TVec3f& a, const TVec3f& b, const TVec3f& c);
    void Build();
    size_t TriangleCount() const { return mTriangles.size(); }

    // The nearest hit with t >= 0 (from either side of a triangle); false when none. direction
    // need not be of unit length.
    bool Intersect(const TVec3f& start, const TVec3f& direction, THit& hit) const;

private:
    struct TTriangle {
        TVec3f a, b, c;
        uint32_t id;
    };
    struct TNode {
        TVec3f lo, hi;
        // A leaf holds count triangles from first; an inner node (count 0) has its children at
        // first and first + 1.
        uint32_t first = 0;
        uint32_t count = 0;
    };
    void BuildNode(uint32_t index, uint32_t begin, uint32_t end, int depth);

    std::vector<TTriangle> mTriangles;
    std::vector<TNode> mNodes;
};

}  // namespace tovaro
