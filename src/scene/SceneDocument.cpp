#include <tovaro/scene/SceneDocument.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/component/Properties.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/GLSceneBuffer.h>

namespace tovaro {

using namespace description;

namespace {

const TClassInfo* ComponentClass(const std::string& name) {
    const TClassInfo* cls = GetClass(name);
    return cls && cls->InheritsFrom(TComponent::StaticClass()) ? cls : nullptr;
}

// Controls need windows. The platform layer, above this one, registers their base class; a
// program without it has no controls to leave out.
bool IsControlClass(const TClassInfo& cls) {
    const TClassInfo* control = GetClass("TControl");
    return control && cls.InheritsFrom(*control);
}

// A viewer of scenes: a component with a Buffer of class TGLSceneBuffer and a Camera.
bool IsSceneViewerClass(const TClassInfo& cls) {
    const TPropertyInfo* buffer = PublishedProperties(cls).Find("Buffer");
    return buffer && buffer->Kind() == pkObject && buffer->ValueClass() &&
           buffer->ValueClass()->InheritsFrom(TGLSceneBuffer::StaticClass()) && PublishedProperties(cls).Find("Camera");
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
// The lines taken out are added to kept (when given) with the names leading to their object.
using TEventSink = std::function<void(const std::vector<std::string>& path, std::string line)>;

void DropEvents(TObjectNode& node, const TEventSink& kept, std::vector<std::string>& path) {
    path.push_back(node.name);
    if (const TClassInfo* cls = ComponentClass(node.className)) {
        std::erase_if(node.properties, [&](const TPropertyNode& p) {
            if (!IsEventPath(*cls, p.path)) return false;
            if (kept && p.value.kind == vkIdent)
                kept(path, std::string(p.path) + " = " + std::string(p.value.text));
            return true;
        });
    }
    for (TObjectNode& child : node.children) DropEvents(child, kept, path);
    path.pop_back();
}

void DropEvents(TObjectNode& node) {
    std::vector<std::string> path;
    DropEvents(node, TEventSink{}, path);
}

// The first scene viewer in the subtree, in the order of the description.
const TObjectNode* FindSceneViewer(const TObjectNode& node) {
    const TClassInfo* cls = ComponentClass(node.className);
    if (cls && IsSceneViewerClass(*cls)) return &node;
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

// Byte offsets of (line, column) positions, counting lines as the parser does (LF, CR LF or CR).
class TLineTable {
public:
    explicit TLineTable(std::string_view text) : mText(text) {
        mStarts.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            if (text[i] == '\n' || text[i] == '\r') mStarts.push_back(i + 1);
        }
    }
    std::size_t Offset(TPosition p) const {
        const std::size_t line = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(p.line, 1)), 1, mStarts.size());
        return std::min(mText.size(), mStarts[line - 1] + static_cast<std::size_t>(std::max(p.column, 1) - 1));
    }
    std::size_t LineStart(std::size_t offset) const {
        auto it = std::upper_bound(mStarts.begin(), mStarts.end(), offset);
        return *(it - 1);
    }

private:
    std::string_view mText;
    std::vector<std::size_t> mStarts;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The writer's text with every line after the first indented by indent, without its last line
// break, and with the line breaks the original uses.
std::string Reindented(const std::string& text, const std::string& indent, const std::string& eol) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (start > 0) out += eol + indent;
        out.append(text, start, end - start);
        start = end + 1;
    }
    return out;
}

// The message of an unknown class inside a component the document reads: the reader's hint
// would send the caller to the document itself.
std::string WithoutReaderHint(const std::string& message) {
    const std::string hint = kUnknownClassHint;
    const std::size_t at = message.find(hint);
    if (at == std::string::npos) return message;
    return message.substr(0, at) +
           "; unknown classes are left out only as components of the description's root, not inside a "
           "component read" +
           message.substr(at + hint.size());
}

template <class F>
void RereadingErrors(F&& read) {
    try {
        read();
    } catch (const EPositionedReadError& e) {
        throw EPositionedReadError(WithoutReaderHint(e.what()));
    } catch (const EReadError& e) {
        throw EReadError(WithoutReaderHint(e.what()));
    }
}

}  // namespace

namespace {

template <class TPart>
TEventSink Keeper(TPart& part) {
    return [&part](const std::vector<std::string>& path, std::string line) {
        part.events.push_back({path, std::move(line)});
    };
}

}  // namespace

TSceneDocument::TSceneDocument(std::string_view text, std::string sourceName)
    : mSourceName(std::move(sourceName)), mText(text) {
    mNode = ParseDescription(mText, mSourceName, TDescriptionReader::kMaxNesting);
    const TClassInfo* cls = ComponentClass(mNode.className);
    if (cls && cls->InheritsFrom(TGLScene::StaticClass())) {
        TObjectNode node = mNode;
        TReadPart part;
        std::vector<std::string> path;
        DropEvents(node, Keeper(part), path);
        RereadingErrors([&] { mRoot = TDescriptionReader({}, mSourceName).ReadRootComponent(node); });
        mScene = CheckedCast<TGLScene>(mRoot.get());
        mRootIsScene = true;
        part.component = mRoot.get();
        part.cls = &mRoot->ClassType();
        part.written = TDescriptionWriter().WriteComponent(*mRoot);
        mParts.push_back(std::move(part));
        return;
    }
    ReadContainer(mNode);
}

TSceneDocument::~TSceneDocument() = default;

std::unique_ptr<TSceneDocument> TSceneDocument::FromFile(const std::string& path) {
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
    std::vector<TReadPart> parts;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        const TObjectNode& child = node.children[i];
        const TClassInfo* cls = ComponentClass(child.className);
        if (!cls || IsControlClass(*cls) || child.name.empty()) {
            if (!viewer) viewer = FindSceneViewer(child);
            continue;
        }
        kept.children.push_back(child);
        TReadPart part;
        part.node = i;
        part.cls = cls;
        std::vector<std::string> path;
        DropEvents(kept.children.back(), Keeper(part), path);
        parts.push_back(std::move(part));
    }
    mRoot = MakeComponent<TComponent>(nullptr);
    RereadingErrors([&] { TDescriptionReader({}, mSourceName).ReadComponent(kept, *mRoot); });
    for (TReadPart& part : parts) {
        part.component = mRoot->FindComponent(node.children[part.node].name);
        if (!part.component) continue;
        part.written = TDescriptionWriter().WriteComponent(*part.component, mRoot.get());
        mParts.push_back(std::move(part));
    }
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

std::vector<TGLScene*> TSceneDocument::Scenes() const {
    std::vector<TGLScene*> scenes;
    if (mRootIsScene) {
        scenes.push_back(mScene);
        return scenes;
    }
    for (int i = 0; i < mRoot->ComponentCount(); ++i)
        if (auto* scene = dynamic_cast<TGLScene*>(mRoot->Components(i))) scenes.push_back(scene);
    return scenes;
}

TGLBaseSceneObject* TSceneDocument::FindObject(std::string_view name) const {
    for (TGLScene* scene : Scenes())
        if (TGLBaseSceneObject* found = scene->FindSceneObject(name)) return found;
    return nullptr;
}

TGLCamera* TSceneDocument::FindCamera(const std::string& name) const {
    TComponent* found = mRoot->FindComponent(name);
    if (!found) found = FindObject(name);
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

bool TSceneDocument::StillOwned(const TReadPart& part) const {
    if (mRootIsScene) return true;
    for (int i = 0; i < mRoot->ComponentCount(); ++i)
        if (mRoot->Components(i) == part.component) return &part.component->ClassType() == part.cls;
    return false;
}

std::string TSceneDocument::WritePart(TComponent& component, const std::vector<TKeptEvent>& events) const {
    const std::string written = TDescriptionWriter().WriteComponent(component, mRoot.get());
    if (events.empty()) return written;
    // The writer's lines, and where each object's own property lines end: before its first
    // nested object or its `end`, both one level in from the properties.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < written.size();) {
        std::size_t end = written.find('\n', start);
        if (end == std::string::npos) end = written.size();
        lines.push_back(written.substr(start, end - start));
        start = end + 1;
    }
    auto indentOf = [](const std::string& line) { return line.find_first_not_of(' '); };
    auto nameOf = [](const std::string& header) {
        std::string rest = header.substr(header.find("object ") + 7);
        const std::size_t colon = rest.find(':');
        return colon == std::string::npos ? std::string() : rest.substr(0, colon);
    };
    std::vector<std::pair<std::size_t, std::string>> inserts;  // before line, text
    for (const TKeptEvent& event : events) {
        // Find the object: the header lines along the path.
        std::size_t at = 0, level = 0;
        bool found = true;
        for (std::size_t step = 0; step < event.objectPath.size() && found; ++step) {
            found = false;
            for (std::size_t i = step == 0 ? 0 : at + 1; i < lines.size(); ++i) {
                const std::size_t indent = indentOf(lines[i]);
                if (step > 0 && indent <= level * 2) break;  // left the parent
                if (indent == step * 2 && lines[i].compare(indent, 7, "object ") == 0 &&
                    SameText(nameOf(lines[i]), event.objectPath[step])) {
                    at = i;
                    level = step;
                    found = true;
                    break;
                }
            }
        }
        if (!found) continue;  // the object is gone
        std::size_t before = at + 1;
        for (; before < lines.size(); ++before) {
            const std::size_t indent = indentOf(lines[before]);
            if ((indent == level * 2 && lines[before].compare(indent, 3, "end") == 0) ||
                (indent == level * 2 + 2 && lines[before].compare(indent, 7, "object ") == 0))
                break;
        }
        inserts.emplace_back(before, std::string(level * 2 + 2, ' ') + event.line);
    }
    std::stable_sort(inserts.begin(), inserts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i <= lines.size(); ++i) {
        for (; next < inserts.size() && inserts[next].first == i; ++next) out += inserts[next].second + "\n";
        if (i < lines.size()) out += lines[i] + "\n";
    }
    return out;
}

std::string TSceneDocument::SaveToString() const {
    const std::string eol = mText.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    if (mRootIsScene) {
        const std::string now = TDescriptionWriter().WriteComponent(*mRoot);
        if (now == mParts.front().written) return mText;
        std::string out = Reindented(WritePart(*mRoot, mParts.front().events), "", eol);
        return out + eol;
    }
    // Which parts changed, went or came.
    struct TEdit {
        std::size_t from, to;
        std::string text;
    };
    std::vector<TEdit> edits;
    const TLineTable table(mText);
    // The end of the root's block: its `end`, the last word of the text.
    std::size_t rootEnd = mText.size();
    while (rootEnd > 0 && IsBlank(mText[rootEnd - 1])) --rootEnd;
    rootEnd = rootEnd >= 3 ? rootEnd - 3 : 0;
    // Where each child block of the root ends: before the blanks that lead to the next thing the
    // root holds (a child, a property, or its own `end`).
    auto blockEnd = [&](std::size_t index) {
        const std::size_t start = table.Offset(mNode.children[index].position);
        std::size_t next = rootEnd;
        if (index + 1 < mNode.children.size()) next = std::min(next, table.Offset(mNode.children[index + 1].position));
        for (const TPropertyNode& p : mNode.properties) {
            const std::size_t at = table.Offset(p.position);
            if (at > start) next = std::min(next, at);
        }
        while (next > start && IsBlank(mText[next - 1])) --next;
        return next;
    };
    std::string childIndent = "  ";
    for (const TReadPart& part : mParts) {
        const std::size_t start = table.Offset(mNode.children[part.node].position);
        const std::size_t lineStart = table.LineStart(start);
        const bool ownLine = std::all_of(mText.begin() + std::ptrdiff_t(lineStart), mText.begin() + std::ptrdiff_t(start),
                                         [](char c) { return c == ' ' || c == '\t'; });
        const std::string indent = ownLine ? mText.substr(lineStart, start - lineStart) : std::string(2, ' ');
        childIndent = indent;
        const std::size_t end = blockEnd(part.node);
        if (!StillOwned(part)) {
            // Gone: its lines go with it.
            std::size_t to = end;
            while (to < mText.size() && (mText[to] == ' ' || mText[to] == '\t')) ++to;
            if (to < mText.size() && mText[to] == '\r') ++to;
            if (to < mText.size() && mText[to] == '\n') ++to;
            edits.push_back({ownLine ? lineStart : start, to, {}});
            continue;
        }
        if (TDescriptionWriter().WriteComponent(*part.component, mRoot.get()) == part.written) continue;
        edits.push_back({start, end, Reindented(WritePart(*part.component, part.events), indent, eol)});
    }
    // Components added to the root since reading.
    std::string added;
    for (int i = 0; i < mRoot->ComponentCount(); ++i) {
        TComponent* c = mRoot->Components(i);
        // Scene objects read are owned by the root too; their scene writes them.
        if (c->HasParent()) continue;
        const bool read = std::any_of(mParts.begin(), mParts.end(), [&](const TReadPart& p) { return p.component == c; });
        if (read) continue;
        added += childIndent + Reindented(WritePart(*c, {}), childIndent, eol) + eol;
    }
    if (!added.empty()) {
        const std::size_t lineStart = table.LineStart(rootEnd);
        const bool ownLine = std::all_of(mText.begin() + std::ptrdiff_t(lineStart), mText.begin() + std::ptrdiff_t(rootEnd),
                                         [](char c) { return c == ' ' || c == '\t'; });
        if (ownLine) edits.push_back({lineStart, lineStart, added});
        else edits.push_back({rootEnd, rootEnd, eol + added});
    }
    if (edits.empty()) return mText;
    std::sort(edits.begin(), edits.end(), [](const TEdit& a, const TEdit& b) { return a.from < b.from; });
    std::string out;
    std::size_t at = 0;
    for (const TEdit& edit : edits) {
        out.append(mText, at, edit.from - at);
        out += edit.text;
        at = edit.to;
    }
    out.append(mText, at, std::string::npos);
    return out;
}

void TSceneDocument::SaveToFile(const std::string& path) const {
    const std::string text = SaveToString();
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw EFOpenError("Cannot create file \"" + path + "\": " + std::strerror(errno));
    // mkstemp makes the file private; the description gets the mode any new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(name.data(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(name.data());
        throw EFOpenError("Cannot create file \"" + path + "\": " + std::strerror(error));
    }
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
