/*
 * Implements a library material that many materials can share, with its own texture offset and
 * scale, an optional second texture borrowed from another library material, and an optional
 * shader. Changes travel outwards: an edit rebuilds the texture matrix where needed, then
 * NotifyUsers signals the materials using this item and passes through library materials that
 * borrow its texture. Rendering is a pair of calls: ApplyLibMaterial sets up shader, matrix and
 * textures, and UnApplyLibMaterial takes them down, relying on mTexture2Applied from the first
 * call. The second texture is stored by name and looked up only when the material is applied.
 */
#include <tovaro/materials/GLLibMaterial.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <tovaro/base/Assert.h>
#include <tovaro/base/MatrixGeometry.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLStateCache.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/gl/TexCoordRouting.h>
#include <tovaro/materials/GLMaterialLibrary.h>
#include <tovaro/materials/GLShader.h>
#include <tovaro/materials/GLTexture.h>

namespace tovaro {

TOVARO_REGISTER_COLLECTION_ITEM(TGLLibMaterial, TGLAbstractLibMaterial)

TOVARO_PUBLISHED(TGLLibMaterial) {
    props.String("Name", &TGLLibMaterial::Name, &TGLLibMaterial::SetName);
    props.Object("Material", &TGLLibMaterial::Material, &TGLLibMaterial::SetMaterial);
    props.Integer("Tag", &TGLLibMaterial::Tag, &TGLLibMaterial::SetTag);
    props.Object("TextureOffset", &TGLLibMaterial::TextureOffset, &TGLLibMaterial::SetTextureOffset);
    props.Object("TextureScale", &TGLLibMaterial::TextureScale, &TGLLibMaterial::SetTextureScale);
    props.String("Texture2Name", &TGLLibMaterial::Texture2Name, &TGLLibMaterial::SetTexture2Name);
    props.Component("Shader", &TGLLibMaterial::Shader, &TGLLibMaterial::SetShader);
}

namespace {

// These two are both the start values of offset and scale and what ComputeTextureMatrix tests to
// recognise the identity. The test covers w as well, which is 0 in both.
const TVec4f cNullOffset{0, 0, 0, 0};
const TVec4f cUnitScale{1, 1, 1, 0};

bool NeedsSuppliedCoordinates(const TGLTexture* texture) {
    return texture && texture->MappingMode() == tmmUser;
}

// A material without a texture object counts as disabled, so a true result also means that
// Texture() is not null.
bool TextureEnabled(const TGLMaterial& material) {
    return material.Texture() && !material.Texture()->Disabled();
}

// The error_code overload does not throw for a missing or unreadable path; such a path just gives
// false and the search goes on.
bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

TGLLibMaterial::TGLLibMaterial(TCollection* collection) : TGLAbstractLibMaterial(collection) {
    // Collections build items free and insert them afterwards; TGLLibMaterials names the item
    // then, among the items already there.
    if (TGLLibMaterials* items = LibMaterials()) mName = items->MakeUniqueName(cDefaultName);
    else mDefaultNamePending = true;
    mMaterial = std::make_unique<TGLMaterial>(this);
    if (TGLTexture* texture = mMaterial->Texture())
        texture->SetOnTextureNeeded(TTextureNeededEvent::Bind<&TGLLibMaterial::ResolveTextureFile>(this));
    mTextureOffset = std::make_unique<TGLCoordinates>(this, cNullOffset, ckFree);
    // ComputeTextureMatrix reads offset and scale together, so neither may signal a change before
    // both objects exist.
    mTextureOffset->SetOnChangeSignal(TNotifyEvent::Bind<&TGLLibMaterial::OffsetOrScaleChanged>(this));
    mTextureScale = std::make_unique<TGLCoordinates>(this, cUnitScale, ckFree);
    mTextureScale->SetOnChangeSignal(TNotifyEvent::Bind<&TGLLibMaterial::OffsetOrScaleChanged>(this));
}

// Unlinks in both directions: first from the shader and second texture this item uses, then from
// the materials and library materials that use it.
TGLLibMaterial::~TGLLibMaterial() {
    // Destructors cannot report; the steps below only drop references.
    try {
        // Dropping a shader notifies the users, so this has to run while the user list, material
        // and coordinates are still whole.
        SetShader(nullptr);
    } catch (...) {
        mShader = nullptr;
    }
    if (mLibMatTexture2) mLibMatTexture2->UnregisterUser(this);
    mLibMatTexture2 = nullptr;
    mTexture2Name.clear();
    std::vector<TPersistent*> users;
    // With mUsers emptied first, an UnregisterUser call arriving during the loop finds nothing to
    // erase and cannot disturb the iteration.
    users.swap(mUsers);
    for (TPersistent* user : users) {
        if (auto* material = dynamic_cast<TGLMaterial*>(user)) {
            material->DetachLibMaterial();
        } else if (auto* libMaterial = dynamic_cast<TGLLibMaterial*>(user)) {
            // The fields are cleared directly because SetTexture2Name would call back into this
            // half-destroyed item and send notifications.
            libMaterial->mLibMatTexture2 = nullptr;
            libMaterial->mTexture2Name.clear();
        }
    }
    // The material goes before the coordinates; its texture's handler points at this item.
    mMaterial.reset();
}

TGLLibMaterials* TGLLibMaterial::LibMaterials() const {
    return dynamic_cast<TGLLibMaterials*>(Collection());
}

TGLMaterialLibrary* TGLLibMaterial::MaterialLibrary() const {
    TGLLibMaterials* items = LibMaterials();
    return items ? items->Library() : nullptr;
}

void TGLLibMaterial::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TGLLibMaterial*>(source);
    if (!other) {
        TGLAbstractLibMaterial::Assign(source);
        return;
    }
    if (other == this) return;
    TGLLibMaterials* items = LibMaterials();
    // The copied name is made unique among this item's own siblings, so assigning from an item of
    // the same library does not produce a duplicate.
    mName = items ? items->MakeUniqueName(other->mName) : other->mName;
    mMaterial->Assign(other->mMaterial.get());
    mTextureOffset->Assign(other->mTextureOffset.get());
    mTextureScale->Assign(other->mTextureScale.get());
    SetTexture2Name(other->mTexture2Name);
    ComputeTextureMatrix();
}

// Does its work at most once, and not at all if SetName ran in the meantime, so a name chosen
// before insertion is kept.
void TGLLibMaterial::TakeDefaultName() {
    if (!mDefaultNamePending) return;
    mDefaultNamePending = false;
    if (TGLLibMaterials* items = LibMaterials()) mName = items->MakeUniqueName(cDefaultName);
}

void TGLLibMaterial::SetName(const std::string& value) {
    mDefaultNamePending = false;
    if (value == mName) return;
    TGLMaterialLibrary* library = MaterialLibrary();
    TGLLibMaterials* items = LibMaterials();
    // An empty name could never be used (an empty LibMaterialName means "none") and would not
    // survive storing, where an empty string is left out: such an item gets a default name.
    if (value.empty()) mName = items ? items->MakeUniqueName(cDefaultName) : cDefaultName;
    else if ((library && library->IsLoading()) || !items) mName = value;
    else mName = items->MakeUniqueName(value);
}

void TGLLibMaterial::SetMaterial(const TGLMaterial* value) { mMaterial->Assign(value); }

void TGLLibMaterial::SetTextureOffset(const TGLCoordinates* value) {
    mTextureOffset->Assign(value);
    ComputeTextureMatrix();
}

void TGLLibMaterial::SetTextureScale(const TGLCoordinates* value) {
    mTextureScale->Assign(value);
    ComputeTextureMatrix();
}

// Only the name is stored here; PrepareTexture2 resolves it at the next apply. The name can
// therefore be set before the item it refers to exists, as can happen while a library loads.
void TGLLibMaterial::SetTexture2Name(const std::string& value) {
    if (value == mTexture2Name) return;
    if (mLibMatTexture2) {
        mLibMatTexture2->UnregisterUser(this);
        mLibMatTexture2 = nullptr;
    }
    mTexture2Name = value;
    NotifyUsers();
}

// The shader is referenced, not owned. Registration moves with the pointer: the old shader forgets
// this item before the new one learns of it.
void TGLLibMaterial::SetShader(TGLShader* value) {
    if (value == mShader) return;
    if (mShader) mShader->UnRegisterUser(this);
    mShader = value;
    if (mShader) mShader->RegisterUser(this);
    NotifyUsers();
}

void TGLLibMaterial::OffsetOrScaleChanged(TObject*) { ComputeTextureMatrix(); }

void TGLLibMaterial::ComputeTextureMatrix() {
    if (mTextureOffset->EqualsVec4(cNullOffset) && mTextureScale->EqualsVec4(cUnitScale)) {
        // mTextureMatrix keeps its old contents in this case, so every reader has to check the
        // flag before using the matrix.
        mTextureMatrixIsIdentity = true;
    } else {
        mTextureMatrixIsIdentity = false;
        mTextureMatrix = Mat4FromScaleOffset(mTextureScale->AsVec4(), mTextureOffset->AsVec4());
    }
    NotifyUsers();
}

// Users are kept as plain pointers, so each must unregister before it is destroyed. A null user
// fails the first assertion.
void TGLLibMaterial::RegisterUser(TPersistent* user) {
    Assert(dynamic_cast<TGLMaterial*>(user) || dynamic_cast<TGLLibMaterial*>(user),
           "TGLLibMaterial.RegisterUser: a material or a library material expected");
    Assert(std::find(mUsers.begin(), mUsers.end(), user) == mUsers.end(),
           "TGLLibMaterial.RegisterUser: already a user");
    mUsers.push_back(user);
}

void TGLLibMaterial::UnregisterUser(TPersistent* user) {
    auto it = std::find(mUsers.begin(), mUsers.end(), user);
    if (it != mUsers.end()) mUsers.erase(it);
}

template <class Visit>
void TGLLibMaterial::WalkUsers(Visit visit) {
    // Stops endless recursion when library materials name each other as second texture: with A
    // using B and B using A, a change of A visits B, which visits A, which returns here.
    // NotifyUsers and InvalidateUsers share the flag.
    if (mNotifying) return;
    mNotifying = true;
    try {
        // A user may leave (or another arrive) while it is told: walk a copy, and skip anyone
        // that is no longer a user when its turn comes.
        const std::vector<TPersistent*> users = mUsers;
        for (TPersistent* user : users) {
            if (std::find(mUsers.begin(), mUsers.end(), user) == mUsers.end()) continue;
            if (auto* material = dynamic_cast<TGLMaterial*>(user))
                visit(material);
            else if (auto* libMaterial = dynamic_cast<TGLLibMaterial*>(user))
                visit(libMaterial);
            else
                AssertionFailed("TGLLibMaterial.NotifyUsers: unexpected user class " + user->ClassName());
        }
    } catch (...) {
        // Left set, the flag would silence this item for good after one failing user.
        mNotifying = false;
        throw;
    }
    mNotifying = false;
}

// A material is signalled with this item as sender; a library material passes the news on to its
// own users, so it reaches materials any number of links away.
void TGLLibMaterial::NotifyUsers() {
    struct TVisit {
        TGLLibMaterial* self;
        void operator()(TGLMaterial* m) const { m->SignalChange(self); }
        void operator()(TGLLibMaterial* l) const { l->NotifyUsers(); }
    };
    WalkUsers(TVisit{this});
}

// Takes the same route as NotifyUsers but reports stale structure to the owners of the materials
// instead of a change.
void TGLLibMaterial::InvalidateUsers() {
    struct TVisit {
        void operator()(TGLMaterial* m) const { m->InvalidateOwnerStructure(); }
        void operator()(TGLLibMaterial* l) const { l->InvalidateUsers(); }
    };
    WalkUsers(TVisit{});
}

// Returns true only when the second texture exists and is enabled, which lets ApplyLibMaterial use
// it without a null check. The link is kept while that texture is disabled, so enabling it again
// needs no new lookup.
bool TGLLibMaterial::PrepareTexture2() {
    if (mTexture2Name.empty() || !GL_ARB_multitexture) return false;
    if (!mLibMatTexture2) {
        TGLLibMaterials* items = LibMaterials();
        TGLLibMaterial* found = items ? items->GetLibMaterialByName(mTexture2Name) : nullptr;
        if (found) {
            found->RegisterUser(this);
            mLibMatTexture2 = found;
        } else {
            // Forgetting an unknown name keeps the search from being repeated at each apply.
            mTexture2Name.clear();
        }
    }
    return mLibMatTexture2 && TextureEnabled(*mLibMatTexture2->Material());
}

void TGLLibMaterial::ApplyLibMaterial(TRenderContextInfo& rci) {
    if (mShader) {
        if (mShader->ShaderStyle() == shBeforeMaterial) {
            mShader->ApplyShader(rci);
        } else if (mShader->ShaderStyle() == shReplaceMaterial) {
            mShader->ApplyShader(rci);
            // A replacing shader takes over completely: no matrix, texture or material state is
            // set, and UnApplyLibMaterial leaves equally early.
            return;
        }
    }
    TGLTexture* texture = mMaterial->Texture();
    mTexture2Applied = PrepareTexture2();
    if (mTexture2Applied) {
        TGLTexture* texture2 = mLibMatTexture2->Material()->Texture();
        BeginRoutingUpdate();
        try {
            if (!mTextureMatrixIsIdentity) LoadTextureMatrix(mTextureMatrix);
            mMaterial->BeginMaterial(rci);
            // The second texture uses the offset and scale of the item it comes from, not those of
            // this one; null stands for the identity.
            texture2->ApplyAsSecondTexture(mLibMatTexture2->mTextureMatrixIsIdentity
                                               ? nullptr
                                               : &mLibMatTexture2->mTextureMatrix);
            // Only the main texture needs the enabled test, as PrepareTexture2 has already made it
            // for the second. Example: a main texture with tmmUser mapping and a second with
            // another mode give true and false, so coordinates go to the main unit alone.
            const bool mainNeeds = TextureEnabled(*mMaterial) && NeedsSuppliedCoordinates(texture);
            const bool secondNeeds = NeedsSuppliedCoordinates(texture2);
            if (mainNeeds && secondNeeds) RouteTexCoordsToDual();
            else if (mainNeeds) RouteTexCoordsToMain();
            else if (secondNeeds) RouteTexCoordsToSecond();
            else RouteTexCoordsToNone();
        } catch (...) {
            // The routing update must be closed on this path as well, or the begin call would stay
            // unmatched.
            EndRoutingUpdate();
            throw;
        }
        EndRoutingUpdate();
    } else {
        if (TextureEnabled(*mMaterial) && !mTextureMatrixIsIdentity) LoadTextureMatrix(mTextureMatrix);
        mMaterial->BeginMaterial(rci);
    }
    if (mShader && mShader->ShaderStyle() == shAfterMaterial) mShader->ApplyShader(rci);
}

// Undoes the steps in reverse order: a shader applied after the material goes first, one applied
// before it goes last. The result tells the caller whether the shader asks for another pass.
bool TGLLibMaterial::UnApplyLibMaterial(TRenderContextInfo& rci) {
    bool again = false;
    if (mShader) {
        if (mShader->ShaderStyle() == shAfterMaterial) again = mShader->UnApplyShader(rci);
        else if (mShader->ShaderStyle() == shReplaceMaterial) return mShader->UnApplyShader(rci);
    }
    // Another pass of an after-material shader draws over the same material, so textures and
    // matrix stay in place until it is finished.
    if (again) return true;
    // The pointer is tested besides the flag because the second item may have been destroyed or
    // renamed since the apply.
    if (mTexture2Applied && mLibMatTexture2) {
        mLibMatTexture2->Material()->Texture()->UnApplyAsSecondTexture(
            mLibMatTexture2->mTextureMatrixIsIdentity ? nullptr : &mLibMatTexture2->mTextureMatrix);
        // The single-texture path does no routing of its own and depends on finding coordinates
        // routed to the main unit.
        RouteTexCoordsToMain();
    }
    mTexture2Applied = false;
    mMaterial->EndMaterial(rci);
    if (TextureEnabled(*mMaterial) && !mTextureMatrixIsIdentity) ResetTextureMatrix();
    if (mShader && mShader->ShaderStyle() == shBeforeMaterial) return mShader->UnApplyShader(rci);
    return false;
}

// The library's event goes first and may rewrite the name; the path list is then searched for
// whatever name it left. An item outside a library leaves the name alone.
void TGLLibMaterial::ResolveTextureFile(TObject*, std::string& fileName) {
    TGLMaterialLibrary* library = MaterialLibrary();
    if (!library) return;
    if (library->OnTextureNeeded()) library->OnTextureNeeded()(library, fileName);
    // POSIX: only a leading "/" makes a name absolute; ":" is an ordinary file-name character.
    if (fileName.empty() || fileName.front() == '/') return;
    for (const std::string& path : library->TexturePathList()) {
        // Joined without a separator, so an entry has to end in one: "textures/" and "wood.png"
        // give "textures/wood.png". The first existing file wins, and with no match fileName stays
        // as it was.
        std::string candidate = path + fileName;
        if (IsFile(candidate)) {
            fileName = std::move(candidate);
            return;
        }
    }
}

}  // namespace tovaro
