// The imported form of a mesh file: triangles, lines and points grouped by material, the materials the file gives,
// the bounds and the ray structure. Made once per file and options by the importer (MeshImport)
// and shared read-only by every mesh object showing that file (MeshRegistry); nothing in here
// knows the import library or OpenGL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <tovaro/base/VectorTypes.h>
#include <tovaro/meshes/MeshBVH.h>

namespace tovaro {

// A material as the file describes it; colours are RGBA.
struct TMeshMaterialInfo {
    std::string name;
    TVec4f diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    TVec4f ambient{0.2f, 0.2f, 0.2f, 1.0f};
    TVec4f specular{0, 0, 0, 1};
    TVec4f emission{0, 0, 0, 1};
    float shininess = 0;  // OpenGL's 0..128
    // The base-colour texture: its encoded bytes (PNG, JPEG or BMP), empty for none; textureName
    // says where they came from, for messages.
    std::vector<uint8_t> textureBytes;
    std::string textureName;
    // The texture is the file's emissive one (it had no base-colour texture): modulated by the
    // lit colour plus the emission, it shows as the file's glow on a dark surface.
    bool emissiveTexture = false;
};

// What a group is drawn as.
enum class TMeshPrimitive : uint8_t { triangles, lines, points };

// Which faces of a group show: as the file says (glTF says for every material), or, for formats
// that cannot say, as the mesh object's CullBackFaces decides.
enum class TMeshSides : uint8_t { unknown, one, two };

// Triangles, lines or points of one material. Every array is per vertex and as long as
// positions, except the optional ones, which are empty when the file has none.
struct TMeshGroup {
    uint32_t material = 0;  // index into TMeshData::materials
    TMeshPrimitive primitive = TMeshPrimitive::triangles;
    TMeshSides sides = TMeshSides::unknown;
    std::vector<TVec3f> positions;
    // Always there for triangles; lines and points without normals in the file have none and
    // are drawn unlit.
    std::vector<TVec3f> normals;
    std::vector<TVec4f> colors;          // optional
    std::vector<TTexCoord2f> texCoords[2];  // each optional
    std::vector<uint32_t> indices;       // three per triangle, two per line, one per point
};

// A whole mesh as read from a file: its groups of triangles by material, and the materials.
struct TMeshData {
    std::vector<TMeshGroup> groups;
    std::vector<TMeshMaterialInfo> materials;
    // Of every vertex (of lines and points too); both zero for a mesh without vertices.
    TVec3f boundsMin{0, 0, 0};
    TVec3f boundsMax{0, 0, 0};
    // The distance of the farthest vertex from the origin, rounded up.
    float radius = 0;
    // Names this content apart from every other imported mesh of the process: the key of its
    // shared display lists.
    uint64_t serial = 0;

    size_t TriangleCount() const;
    size_t VertexCount() const;
    // Bounds from the groups; called once the groups are complete.
    void Finish();
    // The ray structure over the groups' triangles (lines and points have no area to hit), built on the first call: a mesh that is only
    // drawn never needs it, and for a million triangles it is 40 MB and a good part of the time
    // of an import. Safe to call from several threads.
    const TMeshBVH& Bvh() const;

private:
    mutable TMeshBVH mBvh;
    mutable std::once_flag mBvhBuilt;
};

}  // namespace tovaro
