// TGLLibMaterial: a named material of a material library, shared by every material that names
// it, with a texture offset and scale (loaded as the texture matrix), an optional second texture
// taken from another library material of the same library, and an optional shader.
//
// A library material is an item of its library's TGLLibMaterials collection, which creates and
// frees it. It owns its material and its two coordinates. Its users (materials that resolved to
// it, library materials that use it as their second texture) and its shader are references:
// destroying a library material detaches every user first, and a shader that is freed makes its
// users forget it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tovaro/base/VectorTypes.h>
#include <tovaro/core/GLCoordinates.h>
#include <tovaro/materials/GLMaterial.h>

namespace tovaro {

class TGLLibMaterials;
class TGLMaterialLibrary;
class TGLShader;

class TGLLibMaterial : public TGLAbstractLibMaterial {
    TOVARO_CLASS(TGLLibMaterial)
public:
    // Appended to collection with the first free name "LibMaterial", "LibMaterial1", ...
    explicit TGLLibMaterial(TCollection* collection);
    ~TGLLibMaterial() override;

    // From another library material: a unique name made from the source's, the material, offset,
    // scale and second texture name. Shader and Tag are not copied.
    void Assign(const TPersistent* source) override;

    // Published properties.
    const std::string& Name() const { return mName; }
    // While the library is loading the name is taken as given; otherwise a name another item
    // holds gets the first free numeric suffix. An empty name gives the first free default name.
    void SetName(const std::string& value);
    TGLMaterial* Material() const override { return mMaterial.get(); }
    void SetMaterial(const TGLMaterial* value);
    std::int32_t Tag() const { return mTag; }
    void SetTag(std::int32_t value) { mTag = value; }
    TGLCoordinates* TextureOffset() const { return mTextureOffset.get(); }
    void SetTextureOffset(const TGLCoordinates* value);
    TGLCoordinates* TextureScale() const { return mTextureScale.get(); }
    void SetTextureScale(const TGLCoordinates* value);
    const std::string& Texture2Name() const { return mTexture2Name; }
    void SetTexture2Name(const std::string& value);
    TGLShader* Shader() const { return mShader; }
    void SetShader(TGLShader* value);

    // The library this item belongs to, null outside one.
    TGLLibMaterials* LibMaterials() const;
    TGLMaterialLibrary* MaterialLibrary() const;

    // Recomputed whenever offset or scale change (then the users are told).
    bool TextureMatrixIsIdentity() const { return mTextureMatrixIsIdentity; }
    const TMat4f& TextureMatrix() const { return mTextureMatrix; }
    // Identity flag when offset is (0, 0, 0, 0) and scale (1, 1, 1, 0), bitwise; otherwise the
    // scale-and-offset matrix. Then NotifyUsers.
    void ComputeTextureMatrix();

    // The second texture's library material once resolved (on the first apply after the name
    // was set), else null.
    TGLLibMaterial* Texture2Material() const { return mLibMatTexture2; }

    // Users: TGLMaterial or TGLLibMaterial instances, each once (a second registration and a
    // user of any other class are assertion failures).
    void RegisterUser(TPersistent* user) override;
    void UnregisterUser(TPersistent* user) override;
    const std::vector<TPersistent*>& Users() const { return mUsers; }
    // Every user material signals a change; user library materials pass it on. Re-entrance
    // through cyclic user relations stops at the guard.
    void NotifyUsers() override;
    // Every user material invalidates its owner's structure; user library materials pass it on.
    void InvalidateUsers() override;

    // Called by BeginMaterial / EndMaterial of a material that resolved to this item.
    // UnApplyLibMaterial answers true while the shader wants another pass of the geometry.
    void ApplyLibMaterial(TRenderContextInfo& rci) override;
    bool UnApplyLibMaterial(TRenderContextInfo& rci) override;

    // The texture-needed handler of this item's texture: the library's OnTextureNeeded first,
    // then a relative name is looked up in the library's texture paths (the first existing file
    // wins; none leaves the name as it is).
    void ResolveTextureFile(TObject* sender, std::string& fileName);

protected:
    std::string GetDisplayName() const override { return mName; }

private:
    void OffsetOrScaleChanged(TObject* sender);
    // Resolves the second texture's library material on first use; true when it is drawn.
    bool PrepareTexture2();
    template <class Visit>
    void WalkUsers(Visit visit);

    friend class TGLLibMaterials;
    static constexpr const char* cDefaultName = "LibMaterial";
    // Called by the collection once the item is in it.
    void TakeDefaultName();

    std::vector<TPersistent*> mUsers;  // not owned
    std::string mName;
    std::unique_ptr<TGLMaterial> mMaterial;
    std::unique_ptr<TGLCoordinates> mTextureOffset;
    std::unique_ptr<TGLCoordinates> mTextureScale;
    TMat4f mTextureMatrix{};
    bool mTextureMatrixIsIdentity = true;
    std::string mTexture2Name;
    TGLShader* mShader = nullptr;             // not owned; the shader clears it when freed
    TGLLibMaterial* mLibMatTexture2 = nullptr;  // not owned; cleared when it is destroyed
    // Whether the last apply drew the second texture, so that the un-apply undoes exactly that.
    bool mTexture2Applied = false;
    bool mNotifying = false;
    bool mDefaultNamePending = false;
    std::int32_t mTag = 0;
};

}  // namespace tovaro
