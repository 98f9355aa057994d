// A scene for a mesh file given to a tool in place of a description: the mesh, sized to about
// one unit and centred, a camera looking at it from above and to the right, and a parallel light
// from above, in front and to the right. It is the description of a form whose scene viewer
// (kMeshViewWidth x kMeshViewHeight) shows the scene through that camera, so that the tools
// frame the mesh alike at every size (see KeepStoredFraming).
#pragma once

#include <memory>
#include <string>

namespace tovaro {

class TSceneDocument;

// The view the mesh scene's camera is placed for.
inline constexpr int kMeshViewWidth = 640;
inline constexpr int kMeshViewHeight = 480;

// True when path names a file of a format the mesh object reads (by its extension).
bool IsMeshFileName(const std::string& path);
// The scene's description for the mesh file at path (its bounds are read from the file).
// Raises EMeshError when the file cannot be read.
std::string MeshSceneDescription(const std::string& path);
// The document of that scene, named after path in messages.
std::unique_ptr<TSceneDocument> MeshSceneDocument(const std::string& path);

}  // namespace tovaro
