// Mesh files from memory through the import library and our conversion: the first byte picks the
// format hint (glb, gltf, obj, stl, ply), the rest is the file. Bad input must end in EMeshError;
// what loads must be whole (every index names a vertex, whole triangles, lines or points, the ray
// structure answers) and its embedded textures go through the picture decoder as a mesh object
// would take them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <tovaro/base/Exceptions.h>
#include <tovaro/materials/Picture.h>
#include <tovaro/meshes/MeshImport.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tovaro;
    static const char* const kHints[] = {"glb", "gltf", "obj", "stl", "ply"};
    if (size < 1) return 0;
    const char* hint = kHints[data[0] % 5];
    std::unique_ptr<TMeshData> mesh;
    try {
        mesh = ImportMeshFromMemory(data + 1, size - 1, hint, {.materials = true, .center = (data[0] & 8) != 0});
    } catch (const EMeshError&) {
        return 0;
    }
    for (const TMeshGroup& g : mesh->groups) {
        if (g.material >= mesh->materials.size()) std::abort();
        for (uint32_t i : g.indices)
            if (i >= g.positions.size()) std::abort();
        // Triangles always have normals; lines and points have them when the file gives them.
        const bool triangles = g.primitive == TMeshPrimitive::triangles;
        if (g.normals.size() != g.positions.size() && (triangles || !g.normals.empty())) std::abort();
        const size_t corners = triangles ? 3 : g.primitive == TMeshPrimitive::lines ? 2 : 1;
        if (g.indices.empty() || g.indices.size() % corners != 0) std::abort();
    }
    TMeshBVH::THit hit;
    mesh->Bvh().Intersect({0, 0, 10}, {0, 0, -1}, hit);
    for (const TMeshMaterialInfo& m : mesh->materials) {
        if (m.textureBytes.empty()) continue;
        try {
            TPicture picture;
            picture.LoadFromMemory(m.textureBytes.data(), m.textureBytes.size(), m.textureName);
        } catch (const tovaro::Exception&) {
        }
    }
    return 0;
}
