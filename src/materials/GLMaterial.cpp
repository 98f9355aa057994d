/*
 * Sets up OpenGL colours, lighting, culling, blending, fog and texture for one surface, or hands
 * the work to the library material that the material's name resolved to. BeginMaterial and
 * EndMaterial bracket the geometry and share the disable counters of the render context, so that
 * nested materials restore lighting and fog only once. The library, the name and the resolved
 * library material sit in a record made on demand; both the library and the library material point
 * back at this material, so the two sides have to change together. Changes travel outwards through
 * the owner, either as a signal or as a structure invalidation.
 */
#include <tovaro/materials/GLMaterial.h>

#include <algorithm>

#include <tovaro/base/Assert.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLStateCache.h>
#include <tovaro/gl/GLBinding.h>

namespace tovaro {

namespace {

// Disables the capability for a nesting of materials that all want it off. The first one to want
// it off (while it is on) switches it off; inner ones, which find it off because of an enclosing
// material (counter above 0), only count, so that the outermost EndMaterial restores it. Off with
// a counter at 0 means the buffer switched it off: nothing is counted and nothing restored.
void DisableCounted(TGLCachedStates& states, TGLCachedState state, std::int32_t& counter) {
    if (states.Contains(state)) {
        DisableGLState(states, state);
        ++counter;
    } else if (counter > 0) {
        ++counter;
    }
}

// Undoes one DisableCounted. Two nested materials that both want lighting off bring counter to 2:
// the inner end lowers it to 1 and leaves lighting off, the outer end reaches 0 and switches it
// on. A counter at 0 means no material switched the capability off, so it stays as it is.
void EnableCounted(TGLCachedStates& states, TGLCachedState state, std::int32_t& counter) {
    if (counter <= 0) return;
    if (--counter == 0) EnableGLState(states, state);
}

// Suppresses the material's own signals while in scope.
class TSignalSuppression {
public:
    // A counter instead of a flag lets scopes nest, and the destructor lowers it even when Assign
    // is left by an exception from the cycle check.
    explicit TSignalSuppression(int& counter) : mCounter(counter) { ++mCounter; }
    ~TSignalSuppression() { --mCounter; }
    // A copy would lower the counter a second time for a single raise.
    TSignalSuppression(const TSignalSuppression&) = delete;
    TSignalSuppression& operator=(const TSignalSuppression&) = delete;

private:
    int& mCounter;
};

}  // namespace

TOVARO_REGISTER_ABSTRACT(TGLAbstractLibMaterial, TCollectionItem)
TOVARO_REGISTER_ABSTRACT(TGLAbstractMaterialLibrary, TGLCadenceAbleComponent)
TOVARO_REGISTER_ABSTRACT(TGLMaterial, TGLUpdateAbleObject)

TOVARO_PUBLISHED(TGLMaterial) {
    // Face properties, blending and texture are stored only while no library material is resolved,
    // because a resolved one is applied in their place. MaterialOptions and FaceCulling have no
    // such condition.
    props.Object("BackProperties", &TGLMaterial::BackProperties, &TGLMaterial::SetBackProperties)
        .Stored(&TGLMaterial::StoresOwnSettings);
    props.Object("FrontProperties", &TGLMaterial::FrontProperties, &TGLMaterial::SetFrontProperties)
        .Stored(&TGLMaterial::StoresOwnSettings);
    props.Enum("BlendingMode", &TGLMaterial::BlendingMode, &TGLMaterial::SetBlendingMode,
               kBlendingModeNames)
        .Default(bmOpaque)
        .Stored(&TGLMaterial::StoresOwnSettings);
    props.Set("MaterialOptions", &TGLMaterial::MaterialOptions, &TGLMaterial::SetMaterialOptions,
              kMaterialOptionNames)
        .Default(TMaterialOptions{});
    props.Object("Texture", &TGLMaterial::Texture, &TGLMaterial::SetTexture)
        .Stored(&TGLMaterial::StoresOwnSettings);
    props.Enum("FaceCulling", &TGLMaterial::FaceCulling, &TGLMaterial::SetFaceCulling,
               kFaceCullingNames)
        .Default(fcBufferDefault);
    // The library and the name may be set in either order: a name without a library is kept, and
    // SetMaterialLibrary resolves it again.
    props.Component("MaterialLibrary", &TGLMaterial::MaterialLibrary,
                    &TGLMaterial::SetMaterialLibrary);
    props.String("LibMaterialName", &TGLMaterial::LibMaterialName, &TGLMaterial::SetLibMaterialName);
}

TGLAbstractMaterialLibrary::~TGLAbstractMaterialLibrary() {
    // Writes the links directly, since LinkLibrary would erase from the vector being walked. Each
    // listed material has a link, because LinkLibrary lists a material only after making one.
    for (TGLMaterial* material : mReferencingMaterials) {
        material->mLink->library = nullptr;
        material->DropEmptyLink();
    }
}

TGLMaterial::TGLMaterial(TPersistent* owner)
    : TGLUpdateAbleObject(owner),
      mFront(this) {}

TGLMaterial::~TGLMaterial() {
    // The library material and the library both hold plain pointers to this material, so it has to
    // leave both lists before it goes.
    if (TGLAbstractLibMaterial* libMaterial = LibMaterial()) libMaterial->UnregisterUser(this);
    LinkLibrary(nullptr);
}

void TGLMaterial::SetTexture(const TGLTexture* value) { Texture()->Assign(value); }

TGLTexture* TGLMaterial::Texture() const {
    // Reading creates the texture, so code that only wants to know whether there is one should ask
    // HasTexture.
    if (!mTexture) mTexture = std::make_unique<TGLTexture>(const_cast<TGLMaterial*>(this));
    return mTexture.get();
}

TGLFaceProperties* TGLMaterial::BackProperties() const {
    if (!mBack) {
        mBack = std::make_unique<TGLFaceProperties>(const_cast<TGLMaterial*>(this));
        // Nobody outside the reader can hold a back face made while the owner is loading.
        auto* component = CastByType<TComponent>(Owner());
        // Only a direct component owner counts; for a material owned by a library material the
        // cast gives null and the flag stays false.
        mBackMadeByReader = component && component->IsLoading();
    }
    return mBack.get();
}

void TGLMaterial::ReleaseDefaultBackFaceAfterReading() {
    if (mBack && mBackMadeByReader && mBack->HoldsDefaults()) mBack.reset();
    // Cleared in either case, so that a later call cannot free a back face whose pointer was
    // handed out after loading.
    mBackMadeByReader = false;
}

void TGLMaterial::SetFrontProperties(const TGLFaceProperties* value) { mFront->Assign(value); }

void TGLMaterial::SetBackProperties(const TGLFaceProperties* value) { BackProperties()->Assign(value); }

void TGLMaterial::SetBlendingMode(TBlendingMode value) {
    if (value == mBlendingMode) return;
    mBlendingMode = value;
    SignalChange(this);
}

void TGLMaterial::SetMaterialOptions(TMaterialOptions value) {
    if (value == mMaterialOptions) return;
    mMaterialOptions = value;
    SignalChange(this);
}

void TGLMaterial::SetFaceCulling(TFaceCulling value) {
    if (value == mFaceCulling) return;
    mFaceCulling = value;
    SignalChange(this);
}

TGLMaterial::TLibraryLink& TGLMaterial::Link() {
    if (!mLink) mLink = std::make_unique<TLibraryLink>();
    return *mLink;
}

void TGLMaterial::DropEmptyLink() {
    // A name alone keeps the record alive, so that it can still be resolved once a library is set.
    if (mLink && !mLink->library && mLink->name.empty() && !mLink->libMaterial) mLink.reset();
}

// The reference may point into the link record, which setting a name or library can overwrite or
// free; callers in this class therefore pass on a copy.
const std::string& TGLMaterial::LibMaterialName() const {
    static const std::string kNone;
    return mLink ? mLink->name : kNone;
}

// Keeps one rule: a material is in a library's list exactly once while its link names that
// library. The name and the resolved library material are left for the caller to bring up to date.
void TGLMaterial::LinkLibrary(TGLAbstractMaterialLibrary* library) {
    TGLAbstractMaterialLibrary* current = MaterialLibrary();
    if (library == current) return;
    if (current) std::erase(current->mReferencingMaterials, this);
    if (library) {
        Link().library = library;
        library->mReferencingMaterials.push_back(this);
    } else {
        // mLink exists here: library is null and differs from current, so current came from a
        // link.
        mLink->library = nullptr;
        DropEmptyLink();
    }
}

void TGLMaterial::SetMaterialLibrary(TGLAbstractMaterialLibrary* value) {
    TGLAbstractMaterialLibrary* previous = MaterialLibrary();
    LinkLibrary(value);
    try {
        // Looks up the unchanged name in the new library. The cycle check throws before the name
        // or the users are touched, so putting the library back is enough to undo the call.
        SetLibMaterialName(std::string(LibMaterialName()));
    } catch (...) {
        // A library that would close a cycle is not taken: the material stays as it was.
        LinkLibrary(previous);
        throw;
    }
}

void TGLMaterial::CheckLibMaterialChain(TGLAbstractLibMaterial* found) const {
    int links = 0;
    for (TGLAbstractLibMaterial* current = found; current;) {
        const TGLMaterial* material = current->Material();
        // The first library material counts as 1, so a chain of 15 passes and the 16th fails. If
        // B's material already names A, naming B in A's material fails at the second link, where
        // the walk meets this material again.
        if (++links >= cMaxLibMaterialChain || material == this)
            AssertionFailed("Error: Cyclic material reference detected!");
        if (!material || !material->MaterialLibrary()) break;
        current = material->MaterialLibrary()->FindLibMaterial(material->LibMaterialName());
    }
}

void TGLMaterial::SetLibMaterialName(const std::string& name) {
    TGLAbstractMaterialLibrary* library = MaterialLibrary();
    TGLAbstractLibMaterial* found = library ? library->FindLibMaterial(name) : nullptr;
    // Has to come before the first write, so that a refused name leaves the material unchanged.
    CheckLibMaterialChain(found);
    TGLAbstractLibMaterial* previous = LibMaterial();
    if (found || !name.empty()) Link();
    if (mLink) mLink->name = name;
    // The same library material, or none before and after: registering again would fail its
    // assertion, and the owner has nothing to rebuild.
    if (found == previous) {
        DropEmptyLink();
        return;
    }
    if (found) found->RegisterUser(this);
    if (previous) previous->UnregisterUser(this);
    mLink->libMaterial = found;  // there is a link: found or previous is set
    DropEmptyLink();
    // Signal suppression does not cover this call, so a new library material invalidates the
    // structure even from within Assign.
    InvalidateOwnerStructure();
}

void TGLMaterial::DetachLibMaterial() {
    // LinkLibrary needs the record to find the library's list, so it runs before the reset. The
    // library material is not asked to unregister this user, since it is the one making the call.
    LinkLibrary(nullptr);
    mLink.reset();
}

void TGLMaterial::InvalidateOwnerStructure() {
    if (auto* structureOwner = CastByType<IGLStructureOwner>(Owner()))
        structureOwner->InvalidateStructure();
    else if (auto* libMaterial = CastByType<TGLAbstractLibMaterial>(Owner()))
        libMaterial->InvalidateUsers();
}

void TGLMaterial::NotifyTexMapChange(TGLTexture*) { InvalidateOwnerStructure(); }

void TGLMaterial::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TGLMaterial*>(source);
    if (!other) {
        TGLUpdateAbleObject::Assign(source);
        return;
    }
    if (other == this) return;
    {
        // The scope closes before the final SignalChange, which would otherwise be swallowed as
        // well.
        TSignalSuppression suppress(mSignalsSuppressed);
        if (other->mBack) BackProperties()->Assign(other->mBack.get());
        else mBack.reset();
        mFront->Assign(other->mFront.get());
        mBlendingMode = other->mBlendingMode;
        mMaterialOptions = other->mMaterialOptions;
        // A material without a texture has a default one in effect: copying it onto a material
        // that has none either changes nothing (the texture's signals stop at this material,
        // suppressed here), so neither side gets one made for the copy.
        if (other->mTexture) {
            SetTexture(other->mTexture.get());
        } else if (mTexture) {
            // Copies default values into the existing texture instead of freeing it, so pointers
            // to it stay valid.
            const TGLTexture defaults(const_cast<TGLMaterial*>(other));
            SetTexture(&defaults);
        }
        // Links without resolving, so that the old name is never looked up in the new library.
        LinkLibrary(other->MaterialLibrary());
        SetLibMaterialName(std::string(other->LibMaterialName()));
    }
    SignalChange(this);
}

void TGLMaterial::SignalChange(TObject* sender) {
    if (mSignalsSuppressed > 0) return;
    // Most materials belong to scene objects: that (successful, so cheap) cast goes first. A
    // library material is a collection item, never a component.
    if (auto* component = CastByType<TGLUpdateAbleComponent>(Owner()))
        component->SignalChange(this);
    else if (auto* libMaterial = CastByType<TGLAbstractLibMaterial>(Owner()))
        libMaterial->NotifyUsers();
    else
        TGLUpdateAbleObject::SignalChange(sender);
}

// Creates default back properties on the first draw that needs them.
void TGLMaterial::ApplyBackFace() const { BackProperties()->ApplyFace(GL_BACK, true); }

void TGLMaterial::BeginMaterial(TRenderContextInfo& rci) {
    if (TGLAbstractLibMaterial* libMaterial = LibMaterial()) {
        libMaterial->ApplyLibMaterial(rci);
        return;
    }
    TGLCachedStates& states = rci.glStates;
    // Lighting is settled first because the front face is applied according to whether lighting is
    // on.
    if (mMaterialOptions.Contains(moNoLighting))
        DisableCounted(states, gsLighting, rci.lightingDisabledCounter);
    mFront->ApplyFace(GL_FRONT, states.Contains(gsLighting));

    const bool culling = states.Contains(gsCullFace);
    switch (mFaceCulling) {
        // Brings culling to what the buffer wants and applies the back face whenever culling ends
        // up off. With culling on and a buffer that does not cull, it is switched off and the back
        // face applied; in the opposite case it is only switched on.
        case fcBufferDefault:
            if (culling && !rci.bufferFaceCull) {
                DisableGLState(states, gsCullFace);
                ApplyBackFace();
            } else if (!culling) {
                if (rci.bufferFaceCull) EnableGLState(states, gsCullFace);
                else ApplyBackFace();
            }
            break;
        case fcCull:
            EnableGLState(states, gsCullFace);
            break;
        case fcNoCull:
            DisableGLState(states, gsCullFace);
            ApplyBackFace();
            break;
        default:
            AssertionFailed("TGLMaterial.BeginMaterial: unknown FaceCulling");
    }

    // With a source alpha of 0.25, bmTransparency gives 0.25 of the source plus 0.75 of the
    // destination, while bmAdditive gives 0.25 of the source plus the whole destination.
    switch (mBlendingMode) {
        case bmOpaque:
            DisableGLState(states, gsBlend);
            break;
        case bmTransparency:
            EnableGLState(states, gsBlend);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case bmAdditive:
            EnableGLState(states, gsBlend);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            break;
        default:
            AssertionFailed("TGLMaterial.BeginMaterial: unknown BlendingMode");
    }

    if (mMaterialOptions.Contains(moIgnoreFog)) DisableCounted(states, gsFog, rci.fogDisabledCounter);
    // Tests the member instead of calling Texture(), which would create a texture for every
    // material drawn.
    if (mTexture) mTexture->ApplyTexture(rci);
    else TGLTexture::ApplyNoTexture(rci);
}

bool TGLMaterial::EndMaterial(TRenderContextInfo& rci) {
    // Chooses its steps from the current link and options, so neither may change between
    // BeginMaterial and EndMaterial. Culling and blending are not restored here; the next
    // BeginMaterial sets its own.
    if (TGLAbstractLibMaterial* libMaterial = LibMaterial()) return libMaterial->UnApplyLibMaterial(rci);
    if (mMaterialOptions.Contains(moNoLighting))
        EnableCounted(rci.glStates, gsLighting, rci.lightingDisabledCounter);
    if (mMaterialOptions.Contains(moIgnoreFog))
        EnableCounted(rci.glStates, gsFog, rci.fogDisabledCounter);
    if (mTexture && !mTexture->Disabled()) mTexture->UnApplyTexture(rci);
    return false;
}

void TGLMaterial::DestroyHandles() {
    // Reaches only this material's own texture, not that of a resolved library material.
    if (mTexture) mTexture->DestroyTextureHandles();
}

}  // namespace tovaro
