// TSceneDocument: a stored description opened for its scenes, whatever else it holds. It reads a
// description whose root or other components are of classes this program does not know (a form
// of another program, its windows and controls), reaches its scenes and their objects by name,
// and saves it back with everything it did not read kept as it was. The description reader
// (DescriptionReader.h) needs every class registered; this is what to use instead when they are
// not.
//
// What is read. A description is either a scene alone (`object GLScene1: TGLScene ... end`) or a
// container: a root of any class, known to this program or not, with the scene among its
// components.
//   - The container's own properties describe its window: they are kept as text, not read.
//   - Of its components, those of classes this program does not know, controls (classes derived
//     from TControl, which need windows) and components without a name (nothing could refer to
//     them) are kept as text with everything inside them.
//     The rest (scenes, material libraries, timers, ...) are read the way the reader reads, owned
//     by Root(), so references between them resolve by name. An unknown class inside one of
//     them is an error with its line and column, as is a bad value.
//   - Handlers named in the description (`OnProgress = GLScene1Progress`) are methods of the
//     program that wrote it: events are left unbound, and their lines kept for saving.
//   - The first scene viewer among the kept components (a class with a Buffer of class
//     TGLSceneBuffer and a Camera, such as TGLSceneViewer) tells how the scene was shown: its
//     size, its camera and its buffer's settings (ViewWidth, ViewCamera, ApplyViewSettings).
//
// Saving (SaveToString, SaveToFile). A description nobody changed is written back byte for byte.
// Otherwise the text is the original with each component read that now writes differently
// (TDescriptionWriter) replaced by its new form, its handler lines put back; components that
// were freed are taken out and components added to Root() are written before the root's `end`.
// Everything that was kept as text stays exactly as it was.
//
//     TSceneDocument document(ReadDescriptionFile("rotorcraft.desc"), "rotorcraft.desc");
//     document.FindObject("MainRotor")->SetTurnAngle(45);
//     document.SaveToFile("rotorcraft.desc");
//
// The document owns everything it read; objects and cameras live as long as it does. Every error
// is raised as an exception whose message is one line naming the source ("scene.desc, line 4,
// column 3: ..." for what the reader finds).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tovaro/component/Component.h>
#include <tovaro/component/DescriptionSyntax.h>

namespace tovaro {

class TGLBaseSceneObject;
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

    // Reads the file (ReadDescriptionFile), named as given in messages.
    static std::unique_ptr<TSceneDocument> FromFile(const std::string& path);

    const std::string& SourceName() const { return mSourceName; }
    // The text as it was read.
    const std::string& Text() const { return mText; }
    // Owns every component that was read (the scene itself when the description is a scene); a
    // component created with Root() as its owner is saved with the document.
    TComponent* Root() const { return mRoot.get(); }
    // The first scene, in the order of the description.
    TGLScene* Scene() const { return mScene; }
    // Every scene read, in the order of the description.
    std::vector<TGLScene*> Scenes() const;
    // The scene object (cameras included) called name in any scene of the document, however deep
    // (TGLScene::FindSceneObject); null when there is none.
    TGLBaseSceneObject* FindObject(std::string_view name) const;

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

    // The description as it stands now (see Saving above). Raises what the writer raises
    // (EStreamError) for a tree it cannot write.
    std::string SaveToString() const;
    // SaveToString into the file, written under a temporary name beside it and renamed over it,
    // so the file is never seen half written. EFOpenError ("Cannot create file "x": reason").
    void SaveToFile(const std::string& path) const;

private:
    // A handler line left out of a component read, put back when it is saved.
    struct TKeptEvent {
        std::vector<std::string> objectPath;  // names from the component read down to the object
        std::string line;                     // "Path = Handler"
    };
    // A component of the container read from the description.
    struct TReadPart {
        std::size_t node = 0;  // index among the root node's children
        TComponent* component = nullptr;
        const TClassInfo* cls = nullptr;
        std::string written;  // what the writer made of it just after reading
        std::vector<TKeptEvent> events;
    };

    void ReadContainer(const description::TObjectNode& node);
    void KeepViewSettings(const description::TObjectNode& viewer, const description::TObjectNode& form);
    bool StillOwned(const TReadPart& part) const;
    std::string WritePart(TComponent& component, const std::vector<TKeptEvent>& events) const;

    std::string mSourceName;
    std::string mText;
    description::TObjectNode mNode;  // the whole description, as parsed
    TComponentPtr<TComponent> mRoot;
    TGLScene* mScene = nullptr;
    bool mRootIsScene = false;
    std::vector<TReadPart> mParts;  // the root itself when it is a scene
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
