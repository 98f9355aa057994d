#include "common/SceneDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/MeshScene.h"
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/Properties.h>
#include <tovaro/platform/Controls.h>
#include <tovaro/platform/GLSceneViewer.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLScene.h>

namespace tovaro {

using namespace description;

namespace {

const TClassInfo* ComponentClass(const std::string& name) {
    const TClassInfo* cls = GetClass(name);
    return cls && cls->InheritsFrom(TComponent::StaticClass()) ? cls : nullptr;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// Whether the dotted path names an event of the class, following object properties down.
bool IsEventPath(const TClassInfo& cls, std::string_view path) {
    const TClassInfo* c = &cls;
    for (;;) {
        const std::size_t dot = path.find('.');
        const TPropertyInfo* p = PublishedProperties(*c).Find(path.substr(0, dot));
        if (!p) return false;
        if (dot == std::string_view::npos) return p->Kind() == pkEvent;
        if (p->Kind() != pkObject || !p->ValueClass()) return false;
        c = p->ValueClass();
        path.remove_prefix(dot + 1);
    }
}

// Handlers are methods of the program that wrote the description; without it they stay unbound.
void DropEvents(TObjectNode& node) {
    if (const TClassInfo* cls = ComponentClass(node.className))
        std::erase_if(node.properties, [&](const TPropertyNode& p) { return IsEventPath(*cls, p.path); });
    for (TObjectNode& child : node.children) DropEvents(child);
}

// The first scene viewer in the subtree, in the order of the description.
const TObjectNode* FindSceneViewer(const TObjectNode& node) {
    const TClassInfo* cls = ComponentClass(node.className);
    if (cls && cls->InheritsFrom(TGLSceneViewer::StaticClass())) return &node;
    for (const TObjectNode& child : node.children)
        if (const TObjectNode* found = FindSceneViewer(child)) return found;
    return nullptr;
}

// A stored integer property of the node, when it is one that fits a window size.
std::int32_t StoredSize(const TObjectNode& node, const char* name) {
    for (const TPropertyNode& p : node.properties) {
        if (!SameText(p.path, name) || p.value.kind != vkInteger) continue;
        std::int64_t value = 0;
        if (ParseInteger(p.value.text, value) && value > 0 && value <= 16384) return static_cast<std::int32_t>(value);
    }
    return 0;
}

[[noreturn]] void RaiseOpenError(const std::string& path, const std::string& reason) {
    throw EFOpenError("Cannot open file \"" + path + "\": " + reason);
}

}  // namespace

TSceneDocument::TSceneDocument(std::string_view text, std::string sourceName) : mSourceName(std::move(sourceName)) {
    TObjectNode node = ParseDescription(text, mSourceName, TDescriptionReader::kMaxNesting);
    const TClassInfo* cls = ComponentClass(node.className);
    if (cls && cls->InheritsFrom(TGLScene::StaticClass())) {
        DropEvents(node);
        mRoot = TDescriptionReader({}, mSourceName).ReadRootComponent(node);
        mScene = CheckedCast<TGLScene>(mRoot.get());
        return;
    }
    ReadContainer(node);
}

TSceneDocument::~TSceneDocument() = default;

std::unique_ptr<TSceneDocument> TSceneDocument::FromFile(const std::string& path) {
    if (IsMeshFileName(path)) return MeshSceneDocument(path);
    return std::make_unique<TSceneDocument>(ReadDescriptionFile(path), path);
}

void TSceneDocument::ReadContainer(const TObjectNode& node) {
    // The container itself becomes a plain component: the name stays (references may go through
    // it), the window's properties do not matter here.
    TObjectNode kept;
    kept.name = node.name;
    kept.className = TComponent::StaticClass().name;
    kept.position = node.position;
    const TObjectNode* viewer = nullptr;
    for (const TObjectNode& child : node.children) {
        const TClassInfo* cls = ComponentClass(child.className);
        if (!cls || cls->InheritsFrom(TControl::StaticClass())) {
            if (!viewer) viewer = FindSceneViewer(child);
            continue;
        }
        kept.children.push_back(child);
        DropEvents(kept.children.back());
    }
    mRoot = MakeComponent<TComponent>(nullptr);
    TDescriptionReader({}, mSourceName).ReadComponent(kept, *mRoot);
    for (int i = 0; i < mRoot->ComponentCount() && !mScene; ++i)
        mScene = dynamic_cast<TGLScene*>(mRoot->Components(i));
    if (!mScene)
        throw EReadError(mSourceName + ": the description holds no scene (a TGLScene alone, or a form with one)");
    if (viewer) KeepViewSettings(*viewer, node);
}

void TSceneDocument::KeepViewSettings(const TObjectNode& viewer, const TObjectNode& form) {
    TObjectNode settings;
    settings.position = viewer.position;
    settings.name = viewer.name;  // messages name the form's viewer
    settings.className = TGLMemoryViewer::StaticClass().name;
    settings.storage = viewer.storage;  // what the viewer's property nodes point into
    for (const TPropertyNode& p : viewer.properties)
        if (SameText(p.path, "Camera") || StartsWithNoCase(p.path, "Buffer.")) settings.properties.push_back(p);
    // Buffer.OnChange and the like would also take the buffer from the viewer that owns it.
    DropEvents(settings);

    // Reading them into a memory viewer checks them now, with the reader's messages, and resolves
    // the camera, so that showing the document later cannot fail on them.
    auto check = MakeComponent<TGLMemoryViewer>(nullptr);
    TDescriptionReader({}, mSourceName).ReadComponent(settings, *check, mRoot.get());
    mViewCamera = check->Camera();
    check.reset();

    std::erase_if(settings.properties, [](const TPropertyNode& p) { return SameText(p.path, "Camera"); });
    mViewSettings = std::move(settings);
    mViewWidth = StoredSize(viewer, "Width");
    mViewHeight = StoredSize(viewer, "Height");
    if (mViewWidth == 0 || mViewHeight == 0) {
        // An aligned viewer that stores no size fills the form's client area.
        mViewWidth = StoredSize(form, "ClientWidth");
        mViewHeight = StoredSize(form, "ClientHeight");
    }
    if (mViewWidth == 0 || mViewHeight == 0) mViewWidth = mViewHeight = 0;
}

void TSceneDocument::ApplyViewSettings(TComponent& viewer) const {
    if (!mViewSettings) return;
    TObjectNode settings = *mViewSettings;
    settings.className = viewer.ClassName();
    settings.name.clear();
    TDescriptionReader({}, mSourceName).ReadComponent(settings, viewer, mRoot.get());
}

TGLCamera* TSceneDocument::FindCamera(const std::string& name) const {
    TComponent* found = mRoot->FindComponent(name);
    if (!found) throw Exception(mSourceName + ": no camera named " + name);
    auto* camera = dynamic_cast<TGLCamera*>(found);
    if (!camera) throw Exception(mSourceName + ": " + name + " is a " + found->ClassName() + ", not a camera");
    return camera;
}

TGLCamera* TSceneDocument::FirstCamera() const {
    for (int i = 0; i < mRoot->ComponentCount(); ++i) {
        auto* camera = dynamic_cast<TGLCamera*>(mRoot->Components(i));
        if (camera && camera->Scene() == mScene) return camera;
    }
    throw Exception(mSourceName + ": the scene has no camera");
}

std::string ReadDescriptionFile(const std::string& path) {
    // Non-blocking, so that a FIFO given by mistake is refused instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) RaiseOpenError(path, std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) RaiseOpenError(path, std::strerror(errno));
    if (S_ISDIR(st.st_mode)) RaiseOpenError(path, std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) RaiseOpenError(path, "not a regular file");
    if (st.st_size > kMaxDescriptionBytes) RaiseOpenError(path, "larger than 256 MiB");
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) RaiseOpenError(path, std::strerror(errno));
        if (n == 0) break;
        // The file may grow while it is read.
        if (static_cast<std::int64_t>(text.size()) + n > kMaxDescriptionBytes)
            RaiseOpenError(path, "larger than 256 MiB");
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace tovaro
