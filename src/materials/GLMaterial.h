// TGLMaterial: how a scene object's surface is drawn (front and back colours, blending, culling,
// lighting and fog options, texture), or the named library material that takes its place; and
// the two abstract points through which it reaches material libraries.
//
// A material is owned by the scene object or the library material that created it and lives as
// long as it does; it owns its face properties and its texture. The library and the resolved
// library material are plain references: the library material clears them (DetachLibMaterial)
// when it is destroyed, and a library clears the library reference of every material still
// naming it when it is destroyed itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tovaro/base/InPlace.h>
#include <tovaro/component/Collection.h>
#include <tovaro/component/Set.h>
#include <tovaro/core/GLUpdateAbleObject.h>
#include <tovaro/core/RenderContextInfo.h>
#include <tovaro/materials/GLFaceProperties.h>
#include <tovaro/materials/GLTexture.h>

namespace tovaro {

class TGLMaterial;

// The value names and their order are the stored form.
enum TBlendingMode : std::uint8_t { bmOpaque, bmTransparency, bmAdditive };
inline constexpr const char* kBlendingModeNames[] = {"bmOpaque", "bmTransparency", "bmAdditive"};

enum TFaceCulling : std::uint8_t { fcBufferDefault, fcCull, fcNoCull };
inline constexpr const char* kFaceCullingNames[] = {"fcBufferDefault", "fcCull", "fcNoCull"};

enum TMaterialOption : std::uint8_t { moIgnoreFog, moNoLighting };
inline constexpr const char* kMaterialOptionNames[] = {"moIgnoreFog", "moNoLighting"};
using TMaterialOptions = TSet<TMaterialOption, std::uint8_t>;

// A chain of this many library materials, each naming the next through its material, is taken
// for a cycle.
inline constexpr int cMaxLibMaterialChain = 16;

// What a material needs of a named material of a library (TGLLibMaterial fills it).
class TGLAbstractLibMaterial : public TCollectionItem {
    TOVARO_CLASS(TGLAbstractLibMaterial)
public:
    explicit TGLAbstractLibMaterial(TCollection* collection) : TCollectionItem(collection) {}

    // The material this library material applies; owned by it, never null.
    virtual TGLMaterial* Material() const = 0;

    // Materials that resolved to this library material register here; registering one that is
    // already a user is an assertion failure. On its destruction the library material calls
    // DetachLibMaterial on every material still registered.
    virtual void RegisterUser(TPersistent* user) = 0;
    virtual void UnregisterUser(TPersistent* user) = 0;
    // A change of the library material (or of its material): every user material signals a
    // change to its owner.
    virtual void NotifyUsers() = 0;
    // The library material's geometry-relevant state changed: every user material invalidates
    // its owner's structure.
    virtual void InvalidateUsers() = 0;

    // What BeginMaterial / EndMaterial of a user material do instead of their own steps.
    // UnApplyLibMaterial answers true when the geometry must be drawn again.
    virtual void ApplyLibMaterial(TRenderContextInfo& rci) = 0;
    virtual bool UnApplyLibMaterial(TRenderContextInfo& rci) = 0;
};

// What a material needs of a material library (TGLMaterialLibrary fills it): lookup by name, and
// the bookkeeping that clears a material's library reference when the library goes.
class TGLAbstractMaterialLibrary : public TGLCadenceAbleComponent {
    TOVARO_CLASS(TGLAbstractMaterialLibrary)
public:
    explicit TGLAbstractMaterialLibrary(TComponent* owner) : TGLCadenceAbleComponent(owner) {}
    // Clears MaterialLibrary (without notification) of every material still naming this library.
    ~TGLAbstractMaterialLibrary() override;

    // The first library material whose name equals name exactly, or null.
    virtual TGLAbstractLibMaterial* FindLibMaterial(const std::string& name) const = 0;

private:
    friend class TGLMaterial;
    std::vector<TGLMaterial*> mReferencingMaterials;  // not owned
};

class TGLMaterial : public TGLUpdateAbleObject, public IGLTextureOwner {
    TOVARO_CLASS(TGLMaterial)
public:
    explicit TGLMaterial(TPersistent* owner);
    ~TGLMaterial() override;

    TGLFaceProperties* FrontProperties() const { return mFront.get(); }
    // Created on first read, with the face defaults and this material as owner.
    TGLFaceProperties* BackProperties() const;
    // Whether the material holds back face properties of its own. A back face that the reader
    // made and that still holds the defaults is let go after reading: it answers exactly what
    // the one made on demand answers, and most stored materials write one.
    bool HasBackProperties() const { return mBack != nullptr; }
    // Called once the owner has been read (its Loaded).
    void ReleaseDefaultBackFaceAfterReading();
    // The owned properties take the given ones' values (one signal).
    void SetFrontProperties(const TGLFaceProperties* value);
    void SetBackProperties(const TGLFaceProperties* value);

    TBlendingMode BlendingMode() const { return mBlendingMode; }
    void SetBlendingMode(TBlendingMode value);
    TMaterialOptions MaterialOptions() const { return mMaterialOptions; }
    void SetMaterialOptions(TMaterialOptions value);
    TFaceCulling FaceCulling() const { return mFaceCulling; }
    void SetFaceCulling(TFaceCulling value);

    // Created on first read, disabled, with this material as owner: most materials never have
    // one, and a material without one draws as with a disabled texture.
    TGLTexture* Texture() const;
    bool HasTexture() const { return mTexture != nullptr; }
    // The owned texture takes the given one's values; the assignment itself signals nothing.
    void SetTexture(const TGLTexture* value);

    TGLAbstractMaterialLibrary* MaterialLibrary() const { return mLink ? mLink->library : nullptr; }
    // Stores the reference, then resolves LibMaterialName in the new library.
    void SetMaterialLibrary(TGLAbstractMaterialLibrary* value);
    const std::string& LibMaterialName() const;
    // Resolves name in MaterialLibrary. A chain of cMaxLibMaterialChain library materials from
    // the found one is reported as "Error: Cyclic material reference detected!" (assertion) and
    // changes nothing. An unknown name is kept and resolves to none.
    void SetLibMaterialName(const std::string& name);
    // The resolved library material, whose apply replaces this material's own settings.
    TGLAbstractLibMaterial* LibMaterial() const { return mLink ? mLink->libMaterial : nullptr; }

    // For a library material that is being destroyed: library, name and resolved reference are
    // cleared without notification.
    void DetachLibMaterial();
    // Owner is a scene object: its structure is invalidated; owner is a library material: it
    // invalidates its users. Used after a new library material is resolved and by the texture
    // when a change alters the geometry's texture coordinates.
    void InvalidateOwnerStructure();
    // The texture switched on or off, or between supplied and generated coordinates.
    void NotifyTexMapChange(TGLTexture* sender) override;

    // From another material: back properties (created, or freed when the source has none), front
    // properties, blending, options, texture, library and library material name; one signal.
    // FaceCulling is not copied. Other sources: the assignment error.
    void Assign(const TPersistent* source) override;
    // Owner is a scene object: its SignalChange; owner is a library material: it notifies its
    // users. The update count and OnChangeSignal are not consulted.
    void SignalChange(TObject* sender) override;

    // The only way scene objects use a material: BeginMaterial before the geometry, EndMaterial
    // after it; EndMaterial answers true when the geometry must be drawn again (and EndMaterial
    // called again), which only a library material's multi-pass shader asks for.
    void BeginMaterial(TRenderContextInfo& rci);
    bool EndMaterial(TRenderContextInfo& rci);

    // Releases the texture's OpenGL objects; scene objects call it when their handles go.
    void DestroyHandles();

    // Stored rules of the published properties.
    bool StoresOwnSettings() const { return LibMaterial() == nullptr; }

private:
    friend class TGLAbstractMaterialLibrary;

    // Walks found -> its material -> that material's library and name -> ... and fails the
    // cycle assertion at cMaxLibMaterialChain links, or when the walk comes back to this
    // material, which is about to name found.
    void CheckLibMaterialChain(TGLAbstractLibMaterial* found) const;
    void ApplyBackFace() const;
    void LinkLibrary(TGLAbstractMaterialLibrary* library);

    // First, so that they fill the base's last bytes.
    TBlendingMode mBlendingMode = bmOpaque;
    TMaterialOptions mMaterialOptions;
    TFaceCulling mFaceCulling = fcBufferDefault;
    mutable bool mBackMadeByReader = false;
    int mSignalsSuppressed = 0;  // while Assign copies parts that signal on their own
    // In place: applied for every object of every frame.
    TInPlace<TGLFaceProperties> mFront;
    mutable std::unique_ptr<TGLFaceProperties> mBack;
    mutable std::unique_ptr<TGLTexture> mTexture;
    // The library, the name as set and the library material it resolved to; most materials have
    // none of them, so they are held apart.
    struct TLibraryLink {
        TGLAbstractMaterialLibrary* library = nullptr;
        std::string name;
        TGLAbstractLibMaterial* libMaterial = nullptr;
    };
    std::unique_ptr<TLibraryLink> mLink;
    TLibraryLink& Link();
    void DropEmptyLink();
};

}  // namespace tovaro
