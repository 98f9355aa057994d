/*
 * Gives a triangle group smooth or flat normals, splitting vertices where neighbouring faces turn
 * too sharply. Vertices at equal positions are first welded through a hash table, so that corners
 * the file keeps apart still see each other's faces. Flat arrays then hold a unit normal per face,
 * an angle per corner and the corners around a welded position. A last pass sums the matching face
 * normals for each corner and either keeps its vertex or points the index at a copy appended to
 * the group's arrays.
 */
#include <tovaro/meshes/MeshNormals.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tovaro {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

uint32_t HashOf(const TVec3f& p) {
    uint32_t bits[3];
    std::memcpy(bits, &p, sizeof bits);
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (uint32_t b : bits) h = (h ^ b) * 0xFF51AFD7ED558CCDull;
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// For each vertex, the first vertex with an equal position.
std::vector<uint32_t> WeldedPositions(const std::vector<TVec3f>& positions) {
    const size_t n = positions.size();
    std::vector<uint32_t> weld(n);
    // At least twice as many slots as vertices, so the probing below meets an empty slot and ends.
    // A power of two lets the mask replace a modulo; n = 100 gives 256.
    size_t capacity = 16;
    while (capacity < 2 * n) capacity <<= 1;
    const size_t mask = capacity - 1;
    std::vector<uint32_t> table(capacity, kNone);
    for (size_t v = 0; v < n; ++v) {
        // +0 makes -0 hash like 0, which it equals.
        const TVec3f p{positions[v].x + 0.0f, positions[v].y + 0.0f, positions[v].z + 0.0f};
        for (size_t h = HashOf(p) & mask;; h = (h + 1) & mask) {
            const uint32_t other = table[h];
            if (other == kNone) {
                table[h] = static_cast<uint32_t>(v);
                weld[v] = static_cast<uint32_t>(v);
                break;
            }
            const TVec3f& q = positions[other];
            if (q.x == p.x && q.y == p.y && q.z == p.z) {
                weld[v] = other;
                break;
            }
        }
    }
    return weld;
}

bool SameNormal(const TVec3f& a, const TVec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

void MakeCreaseNormals(TMeshGroup& g, float creaseAngleDegrees) {
    const size_t n = g.positions.size();
    const size_t faces = g.indices.size() / 3;
    g.normals.assign(n, TVec3f{0, 0, 1});
    if (faces == 0) return;
    const std::vector<uint32_t> weld = WeldedPositions(g.positions);

    // Per face its unit normal as wound (zero when it has no area); per corner the angle it
    // spans, which weighs its face's share of the corner's normal, so that how a flat face is cut
    // into triangles does not tilt the normal.
    std::vector<TVec3f> face(faces);
    std::vector<float> angle(faces * 3);
    auto difference = [](const TVec3f& p, const TVec3f& q) {
        return std::array<double, 3>{double(p.x) - q.x, double(p.y) - q.y, double(p.z) - q.z};
    };
    auto length = [](const std::array<double, 3>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
    for (size_t f = 0; f < faces; ++f) {
        const TVec3f* p[3] = {&g.positions[g.indices[3 * f]], &g.positions[g.indices[3 * f + 1]],
                              &g.positions[g.indices[3 * f + 2]]};
        const auto u = difference(*p[1], *p[0]), v = difference(*p[2], *p[0]);
        const std::array<double, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double l = length(n);
        // A face without area, or whose length is not finite, gets the zero normal that marks it
        // degenerate below. Its corner angles become acos(1) = 0, so it adds nothing to its
        // neighbours.
        const bool flat = l > 0 && std::isfinite(l);
        face[f] = flat ? TVec3f{float(n[0] / l), float(n[1] / l), float(n[2] / l)} : TVec3f{0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const auto a = difference(*p[(k + 1) % 3], *p[k]), b = difference(*p[(k + 2) % 3], *p[k]);
            const double la = length(a), lb = length(b);
            const double c = flat && la > 0 && lb > 0 ? (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb) : 1;
            angle[3 * f + k] = static_cast<float>(std::acos(std::clamp(c, -1.0, 1.0)));
        }
    }

    // The corners at each welded position, as one array sliced by first[].
    std::vector<uint32_t> first(n + 1, 0);
    // Counts go one slot to the right, so that the running sum turns them into starts: 2, 0 and 3
    // corners at three positions give first = 0, 2, 2, 5.
    for (size_t i = 0; i < faces * 3; ++i) ++first[weld[g.indices[i]] + 1];
    for (size_t v = 0; v < n; ++v) first[v + 1] += first[v];
    std::vector<uint32_t> around(faces * 3);
    {
        std::vector<uint32_t> fill(first.begin(), first.end() - 1);
        for (size_t i = 0; i < faces * 3; ++i) around[fill[weld[g.indices[i]]]++] = static_cast<uint32_t>(i);
    }

    // A small allowance, so that faces in one plane stay together at an angle of 0.
    const float minCos = static_cast<float>(std::cos(double(creaseAngleDegrees) * M_PI / 180)) - 1e-6f;
    std::vector<uint8_t> assigned(n, 0);
    // The next copy of a vertex made for another normal, or kNone.
    std::vector<uint32_t> nextCopy(n, kNone);
    // An index is rewritten only in its own turn, so v is still below n here and can index weld
    // and assigned, which do not grow with the copies.
    for (size_t i = 0; i < faces * 3; ++i) {
        const uint32_t v = g.indices[i];
        const TVec3f& own = face[i / 3];
        const bool degenerate = own.x == 0 && own.y == 0 && own.z == 0;
        double sx = 0, sy = 0, sz = 0;
        for (uint32_t k = first[weld[v]], end = first[weld[v] + 1]; k < end; ++k) {
            const TVec3f& other = face[around[k] / 3];
            // Compared with this corner's own face, not from neighbour to neighbour. At 30 degrees
            // minCos is about 0.866: a face turned by 20 (0.94) is summed, one turned by 45
            // (0.707) is left out. A degenerate face has no direction to compare and takes them
            // all.
            if (!degenerate && own.x * other.x + own.y * other.y + own.z * other.z < minCos) continue;
            const double w = angle[around[k]];
            sx += other.x * w;
            sy += other.y * w;
            sz += other.z * w;
        }
        const double sum = std::sqrt(sx * sx + sy * sy + sz * sz);
        TVec3f normal{0, 0, 1};
        if (sum > 0 && std::isfinite(sum))
            normal = {float(sx / sum), float(sy / sum), float(sz / sum)};
        else if (!degenerate)
            normal = {own.x, own.y, own.z};

        if (!assigned[v]) {
            assigned[v] = 1;
            g.normals[v] = normal;
            continue;
        }
        uint32_t w = v;
        // Exact comparison is enough: corners that take the same faces add them in the same order
        // from around and get identical sums. The chain of copies starts at v, and a new copy is
        // linked to its end, so the next test finds it and stops.
        while (!SameNormal(g.normals[w], normal)) {
            if (nextCopy[w] == kNone) {
                const auto copy = static_cast<uint32_t>(g.positions.size());
                const TVec3f position = g.positions[v];
                g.positions.push_back(position);
                g.normals.push_back(normal);
                if (!g.colors.empty()) {
                    const TVec4f color = g.colors[v];
                    g.colors.push_back(color);
                }
                for (auto& set : g.texCoords)
                    if (!set.empty()) {
                        const TTexCoord2f t = set[v];
                        set.push_back(t);
                    }
                nextCopy.push_back(kNone);
                nextCopy[w] = copy;
            }
            w = nextCopy[w];
        }
        g.indices[i] = w;
    }
}

}  // namespace tovaro
