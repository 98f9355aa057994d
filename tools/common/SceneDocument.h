// How the tools open what they are given: a stored description through the engine's
// TSceneDocument, or a mesh file as a scene made for it (MeshScene.h).
#pragma once

#include <memory>
#include <string>

#include <tovaro/scene/SceneDocument.h>

namespace tovaro {

// The document of the file at path, named as given in messages: a mesh file (.glb, .gltf, .obj,
// .stl, .ply) gives the scene MeshSceneDocument makes for it, anything else is read as a
// description (TSceneDocument::FromFile).
std::unique_ptr<TSceneDocument> OpenSceneDocument(const std::string& path);

}  // namespace tovaro
