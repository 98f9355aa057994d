/*
 * Chooses the loader from the path's name alone, before either one opens the file.
 */
#include "common/SceneDocument.h"

#include "common/MeshScene.h"

namespace tovaro {

std::unique_ptr<TSceneDocument> OpenSceneDocument(const std::string& path) {
    if (IsMeshFileName(path)) return MeshSceneDocument(path);
    return TSceneDocument::FromFile(path);
}

}  // namespace tovaro
