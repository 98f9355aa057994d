// Reading mesh files into TMeshData: glTF 2.0 (.gltf, .glb), Wavefront OBJ with its .mtl, STL
// (text and binary) and PLY (text and binary), through the import library. This file pair is the
// only code of the engine that sees that library.
//
// A mesh file is outside input. Limits, checked before anything large is made:
//   - a file (the model and every file it names: .mtl, .bin, textures) at most kMaxMeshFileBytes,
//     and only regular files are opened;
//   - at most kMaxMeshTriangles triangles and kMaxMeshVertices vertices after import;
//   - the files a model names are read only from the model's own folder and the folders below
//     it, or from the folders of TMeshImportOptions::allowedFolders and below them (after
//     symbolic links are followed); any other reference fails the import, naming it. Data the
//     file holds itself (glb chunks, data: URIs) is not a reference;
//   - texture pictures are decoded by the engine's picture reader, which refuses more than 16384
//     pixels a side or 64 M pixels; their files count against kMaxMeshFileBytes too.
// Anything the library reports, and every limit, raises EMeshError naming the file and the
// reason; nothing is returned half-made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/meshes/MeshData.h>

namespace tovaro {

TOVARO_EXCEPTION(EMeshError, Exception);

inline constexpr uint64_t kMaxMeshFileBytes = 512ull << 20;
inline constexpr size_t kMaxMeshTriangles = 1u << 24;
inline constexpr size_t kMaxMeshVertices = 1u << 24;
// Meshes tessellated from curved surfaces turn by well under this between neighbouring faces;
// the edges of boxes and machined parts by more.
inline constexpr float kDefaultCreaseAngle = 30;

struct TMeshImportOptions {
    // Read the file's materials and their base-colour textures; without, every group gets the
    // default material and no texture is read.
    bool materials = true;
    // Move the mesh so that the centre of its bounds is at the origin.
    bool center = false;
    // Where the file gives no normals: faces meeting at more than this angle (degrees, 0..180)
    // keep their own normals at their common corners; flatter ones share a smooth normal.
    float creaseAngle = kDefaultCreaseAngle;
    // Folders besides the model's own from which the files it names may be read, with every
    // folder below them ("/" allows every place). Names that do not resolve are ignored.
    std::vector<std::string> allowedFolders = {};

    bool operator==(const TMeshImportOptions&) const = default;
};

// Reads the file at path (textures and side files are looked for beside it).
std::unique_ptr<TMeshData> ImportMeshFile(const std::string& path, const TMeshImportOptions& options);
// Reads a file held in memory; hint is its extension ("glb", "obj", "stl", "ply", ...), name
// names it in messages. Files it refers to are not read (the conversion still runs).
std::unique_ptr<TMeshData> ImportMeshFromMemory(const void* data, size_t size, const std::string& hint,
                                                const TMeshImportOptions& options,
                                                const std::string& name = "<memory>");

// The library's part of ImportMeshFile alone (reading and post-processing, no conversion), for
// measuring what the conversion adds. Raises EMeshError when the library fails.
void ReadMeshFileWithLibraryOnly(const std::string& path);

// The extensions ImportMeshFile accepts, lower case without the dot.
bool IsMeshFileExtension(const std::string& extension);

}  // namespace tovaro
