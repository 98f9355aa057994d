// TSceneDocument: what the tools (tovaro-render, tovaro-view) make of a stored description — the
// scene it holds and, when it is a form's description, how the form's scene viewer showed it.
// The document owns everything it read; cameras and scene objects live as long as it does.
//
// A description is either a scene alone (`object GLScene1: TGLScene ... end`) or a container, a
// form of any class, known to this program or not, with a scene among its components. A
// container is read without its windows:
//   - its own properties describe its window and are not read;
//   - of its components, controls (they need windows; the tools have their own, or none) and
//     components of classes this program does not know are left out, with everything inside
//     them; the rest, the scene among them, is read the way the reader always reads, so an
//     unknown class or a bad value inside it is an error with its line and column;
//   - the first scene viewer among its controls tells how the scene was shown: its size, its
//     camera and its buffer's settings (background colour, lighting, fog, ...).
// Handlers named in a description are methods of the program that wrote it, which the tools do
// not have: events are left unbound wherever they are.
//
// Every error is raised as an exception whose message is one line naming the source ("scene.desc,
// line 4, column 3: ..." for what the reader finds).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tovaro/component/Component.h>
#include <tovaro/component/DescriptionSyntax.h>

namespace tovaro {

class TGLCamera;
class TGLScene;

class TSceneDocument {
public:
    // Reads text; sourceName prefixes every message. Raises EReadError for anything wrong with
    // the description, a description without a scene included.
    TSceneDocument(std::string_view text, std::string sourceName);
    ~TSceneDocument();
    TSceneDocument(const TSceneDocument&) = delete;
    TSceneDocument& operator=(const TSceneDocument&) = delete;

    // Reads the file (see ReadDescriptionFile), named as given in messages; a mesh file (.glb,
    // .gltf, .obj, .stl, .ply) gives the scene MeshSceneDocument makes for it.
    static std::unique_ptr<TSceneDocument> FromFile(const std::string& path);

    const std::string& SourceName() const { return mSourceName; }
    // Owns every component that was read (the scene itself when the description is a scene).
    TComponent* Root() const { return mRoot.get(); }
    TGLScene* Scene() const { return mScene; }

    // The client size of the form's scene viewer; 0 x 0 when the description has none or does not
    // store it.
    std::int32_t ViewWidth() const { return mViewWidth; }
    std::int32_t ViewHeight() const { return mViewHeight; }
    // The camera the form's scene viewer shows; null when there is no viewer or it names none.
    TGLCamera* ViewCamera() const { return mViewCamera; }
    // Gives viewer (a memory viewer or a scene viewer) the form's scene viewer's buffer settings,
    // read from the description (checked when the document was read); nothing when it has no
    // viewer. The camera is left to the caller (ViewCamera).
    void ApplyViewSettings(TComponent& viewer) const;

    // The camera called name, in any scene of the document; raises Exception ("scene.desc: no
    // camera named X", "... X is a TCube, not a camera") otherwise.
    TGLCamera* FindCamera(const std::string& name) const;
    // The first camera of the scene in the order of the description; raises Exception when the
    // scene has none.
    TGLCamera* FirstCamera() const;

private:
    void ReadContainer(const description::TObjectNode& node);
    void KeepViewSettings(const description::TObjectNode& viewer, const description::TObjectNode& form);

    std::string mSourceName;
    TComponentPtr<TComponent> mRoot;
    TGLScene* mScene = nullptr;
    // The form's scene viewer's Buffer.* lines.
    std::optional<description::TObjectNode> mViewSettings;
    TGLCamera* mViewCamera = nullptr;  // owned by mRoot
    std::int32_t mViewWidth = 0;
    std::int32_t mViewHeight = 0;
};

// The file's bytes. Raises EFOpenError ("Cannot open file "x": reason") when it cannot be read,
// is not a regular file, or is larger than kMaxDescriptionBytes.
inline constexpr std::int64_t kMaxDescriptionBytes = std::int64_t{256} << 20;
std::string ReadDescriptionFile(const std::string& path);

}  // namespace tovaro
