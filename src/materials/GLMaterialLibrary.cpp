/*
 * Holds named materials and a list of texture directories, finds a material by its exact name, and
 * saves or replaces the whole library as description text. Loading parses and checks the text
 * while the library is still untouched, then clears it and reads the new contents in. A snapshot
 * taken just before the clearing is read back if that fails, and the caller gets the first error.
 * The file methods only open a stream and pass it to the stream methods.
 */
#include <tovaro/materials/GLMaterialLibrary.h>

#include <string_view>

#include <tovaro/base/Assert.h>
#include <tovaro/base/Streams.h>
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/DescriptionSyntax.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/component/Properties.h>

namespace tovaro {

TOVARO_REGISTER_ABSTRACT(TGLLibMaterials, TOwnedCollection)
TOVARO_REGISTER_COMPONENT(TGLMaterialLibrary, TGLAbstractMaterialLibrary)

TOVARO_PUBLISHED(TGLMaterialLibrary) {
    props.Collection("Materials", &TGLMaterialLibrary::Materials);
    props.String("TexturePaths", &TGLMaterialLibrary::TexturePaths, &TGLMaterialLibrary::SetTexturePaths);
    props.Event("OnTextureNeeded", &TGLMaterialLibrary::OnTextureNeeded,
                &TGLMaterialLibrary::SetOnTextureNeeded);
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the caller's characters and lives no longer than they do. Blank input
// gives an empty view, which SetTexturePaths skips.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The text with the header's component name replaced by name (removed when name is empty), so
// that reading it does not rename the library. The text has been parsed already: it starts with
// blanks, "object", blanks, and either "Name: Class" or "Class" (which renames nothing).
std::string WithHeaderName(const std::string& text, const description::TObjectNode& header,
                           const std::string& name) {
    if (header.name.empty() || header.name == name) return text;
    std::size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    pos += 6;  // "object"
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    std::size_t end = pos;
    while (end < text.size() && IsIdentChar(text[end])) ++end;
    std::size_t colon = end;
    while (colon < text.size() && IsBlank(text[colon])) ++colon;
    // Checks that this scan found the same name as the parser before any text is cut.
    Assert(colon < text.size() && text[colon] == ':' && text.compare(pos, end - pos, header.name) == 0,
           "TGLMaterialLibrary.LoadLibraryFromStream: unexpected header");
    // For "object Old: TGLMaterialLibrary" pos is 7 and both end and colon are 10. The name "Lib"
    // gives "object Lib: TGLMaterialLibrary"; an empty name drops "Old:" and leaves the class
    // alone.
    if (name.empty()) return text.substr(0, pos) + text.substr(colon + 1);
    return text.substr(0, pos) + name + text.substr(end);
}

std::string ReadRest(TStream& stream) {
    // Takes everything from the current position to the end, so nothing else may follow the
    // library in the stream.
    const std::int64_t size = stream.Size() - stream.Position();
    // Checked before the allocation; the size is negative when the position lies past the end.
    if (size < 0 || size > TGLMaterialLibrary::cMaxStreamSize)
        throw EReadError("Material library stream too large: " + std::to_string(size) + " bytes");
    std::string text(static_cast<std::size_t>(size), '\0');
    stream.ReadBuffer(text.data(), size);
    return text;
}

}  // namespace

// ---- TGLLibMaterials ----

TGLLibMaterials::TGLLibMaterials(TGLMaterialLibrary* library)
    : TOwnedCollection(library, TGLLibMaterial::StaticClass()) {}

TGLLibMaterial* TGLLibMaterials::Items(int index) const {
    // The cast relies on the item class that the constructor gives to the collection.
    return static_cast<TGLLibMaterial*>(TCollection::Items(index));
}

TGLLibMaterial* TGLLibMaterials::GetLibMaterialByName(const std::string& name) const {
    // Names can repeat after loading, when they are taken as given; the earlier item then hides
    // the later one.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name() == name) return Items(i);
    return nullptr;
}

std::string TGLLibMaterials::MakeUniqueName(const std::string& base) const {
    // With "LibMaterial" and "LibMaterial1" taken the result is "LibMaterial2". The number is
    // added to the whole base, so a taken "Wood1" gives "Wood11", and gaps left by removed items
    // are used again.
    if (!GetLibMaterialByName(base)) return base;
    // Count() + 1 candidates cannot all be taken by Count() items.
    for (int i = 1;; ++i) {
        std::string candidate = base + std::to_string(i);
        if (!GetLibMaterialByName(candidate)) return candidate;
    }
}

void TGLLibMaterials::Notify(TCollectionItem* item, TCollectionNotification action) {
    TOwnedCollection::Notify(item, action);
    if (action == cnAdded)
        if (auto* libMaterial = dynamic_cast<TGLLibMaterial*>(item)) libMaterial->TakeDefaultName();
}

void TGLLibMaterials::ComputeAllTextureMatrices() {
    for (int i = 0; i < Count(); ++i) Items(i)->ComputeTextureMatrix();
}

TGLMaterialLibrary* TGLLibMaterials::Library() const {
    return static_cast<TGLMaterialLibrary*>(Owner());
}

// ---- TGLMaterialLibrary ----

TGLMaterialLibrary::TGLMaterialLibrary(TComponent* owner)
    : TGLAbstractMaterialLibrary(owner), mMaterials(std::make_unique<TGLLibMaterials>(this)) {}

TGLMaterialLibrary::~TGLMaterialLibrary() {
    // Library materials detach their users as they go.
    mMaterials.reset();
}

void TGLMaterialLibrary::SetMaterials(const TGLLibMaterials* value) { mMaterials->Assign(value); }

void TGLMaterialLibrary::SetTexturePaths(const std::string& value) {
    // The text is kept as given, while the list holds the cleaned entries: " tex ;;maps/" becomes
    // "tex/" and "maps/". The closing slash lets a file name be appended directly.
    mTexturePathList.clear();
    mTexturePaths = value;
    std::string_view rest = value;
    while (!rest.empty()) {
        const std::size_t sep = rest.find(';');
        std::string_view part = Trim(rest.substr(0, sep));
        // Without a further separator the part was the whole rest, and an empty view ends the
        // loop.
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
        if (part.empty()) continue;
        std::string entry(part);
        if (entry.back() != '/') entry += '/';
        mTexturePathList.push_back(std::move(entry));
    }
}

TGLAbstractLibMaterial* TGLMaterialLibrary::FindLibMaterial(const std::string& name) const {
    return mMaterials->GetLibMaterialByName(name);
}

TGLLibMaterial* TGLMaterialLibrary::LibMaterialByName(const std::string& name) const {
    return mMaterials->GetLibMaterialByName(name);
}

void TGLMaterialLibrary::Loaded() {
    // Offsets and scales have been read by now, so each matrix is computed from its final values,
    // and the users are told.
    mMaterials->ComputeAllTextureMatrices();
    TGLAbstractMaterialLibrary::Loaded();
}

void TGLMaterialLibrary::ClearContents() {
    // Destroying the items detaches the materials that use them, which lose their library and name
    // as well. The library's own name, tag and event are untouched.
    mMaterials->Clear();
    SetTexturePaths({});
}

// Saving, loading and the snapshot have to share one root, so that references are read against the
// same component they were written against.
TComponent* TGLMaterialLibrary::ReferenceRoot() { return Owner() ? Owner() : this; }

void TGLMaterialLibrary::SaveLibraryToStream(TStream& stream) {
    // The text is complete before the first byte is written, so an error while composing it leaves
    // the stream alone.
    const std::string text = TDescriptionWriter().WriteComponent(*this, ReferenceRoot());
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void TGLMaterialLibrary::ReadDescriptionText(const std::string& text) {
    TDescriptionReader(text, "material library").ReadComponent(*this, ReferenceRoot());
}

void TGLMaterialLibrary::LoadLibraryFromStream(TStream& stream) {
    const std::string text = ReadRest(stream);
    // Malformed text throws here, before anything has been cleared.
    const description::TObjectNode header =
        description::ParseDescription(text, "material library", TDescriptionReader::kMaxNesting);
    const TClassInfo* cls = GetClass(header.className);
    // An unknown class is refused like a foreign one; classes derived from the library are
    // accepted.
    if (!cls || !cls->InheritsFrom(TGLMaterialLibrary::StaticClass()))
        description::RaiseReadError("material library", header.position,
                                    "Not a material library: " + header.className);
    // Nested components would be created in the library's owner: a library holds none.
    if (!header.children.empty())
        description::RaiseReadError("material library", header.children.front().position,
                                    "A material library holds no components");
    // Properties at their defaults are not in the snapshot; those are put back by hand.
    const std::string snapshot = TDescriptionWriter().WriteComponent(*this, ReferenceRoot());
    const std::int32_t tag = Tag();
    const TTextureNeededEvent onTextureNeeded = mOnTextureNeeded;
    // A stored "Name = ..." would rename the library too; the name it had is free for it again,
    // since reading a library creates no component that could have taken it.
    const std::string name = Name();
    try {
        ClearContents();
        ReadDescriptionText(WithHeaderName(text, header, name));
        // Covers a name stored as a property, which the header replacement does not reach.
        if (Name() != name) SetName(name);
    } catch (...) {
        try {
            if (Name() != name) SetName(name);
            // Removes whatever the failed read had already added, so that the snapshot is not read
            // on top of it.
            ClearContents();
            SetTag(tag);
            mOnTextureNeeded = onTextureNeeded;
            // Needs no header replacement, since the snapshot was written under the name just
            // restored.
            ReadDescriptionText(snapshot);
        } catch (...) {
            // The snapshot is our own output; should it still fail, the first error is the one
            // worth reporting.
        }
        // Rethrows the error of the failed load, even when the inner handler has caught another
        // one.
        throw;
    }
}

void TGLMaterialLibrary::SaveToFile(const std::string& fileName) {
    TFileStream stream(fileName, fmCreate);
    SaveLibraryToStream(stream);
}

void TGLMaterialLibrary::LoadFromFile(const std::string& fileName) {
    // Asks that nobody write to the file meanwhile, because ReadRest measures the size first and
    // then reads that many bytes.
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadLibraryFromStream(stream);
}

}  // namespace tovaro
