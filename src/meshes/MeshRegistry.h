// Imported meshes shared between the objects that show them: objects naming the same file (the
// same file on disk, unchanged since) with the same options hold one TMeshData, and through its
// serial the same display lists. An entry lives while some object holds it.
#pragma once

#include <string>

#include <tovaro/meshes/MeshImport.h>

namespace tovaro {

// The mesh of the file at path with options, imported when no holder has it yet; counts one
// more holder. A file changed on disk (size, time or identity) is imported anew. Raises
// EMeshError as ImportMeshFile does.
const TMeshData* AcquireMesh(const std::string& path, const TMeshImportOptions& options);
// Counts one holder less; the last one frees the mesh. Null is ignored.
void ReleaseMesh(const TMeshData* mesh);
// Meshes held (for tests).
int HeldMeshCount();

}  // namespace tovaro
