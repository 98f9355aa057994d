// TGLMaterialLibrary: a non-visual component holding named library materials that scene objects
// share by naming them (a material's MaterialLibrary and LibMaterialName), with the search paths
// for their texture files and the saving and loading of a whole library to a stream or file.
//
// The library is owned by its owner component; it owns its TGLLibMaterials collection, which
// owns the library materials. A library stream is the library's text description; it is outside
// input, and anything wrong with it ends in EReadError (or the exception of the failing part)
// with the library left as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tovaro/component/Collection.h>
#include <tovaro/materials/GLLibMaterial.h>
#include <tovaro/materials/GLMaterial.h>
#include <tovaro/materials/GLTextureImage.h>

namespace tovaro {

class TStream;
class TGLMaterialLibrary;

class TGLLibMaterials : public TOwnedCollection {
    TOVARO_CLASS(TGLLibMaterials)
public:
    explicit TGLLibMaterials(TGLMaterialLibrary* library);

    TGLLibMaterial* Items(int index) const;
    // The first item whose name equals name exactly (case-sensitive), or null.
    TGLLibMaterial* GetLibMaterialByName(const std::string& name) const;
    // base when no item has that name, else base followed by 1, 2, ..., the first free.
    std::string MakeUniqueName(const std::string& base) const;
    void ComputeAllTextureMatrices();

    TGLMaterialLibrary* Library() const;

protected:
    // A new item takes the first free default name among those already here.
    void Notify(TCollectionItem* item, TCollectionNotification action) override;
};

class TGLMaterialLibrary : public TGLAbstractMaterialLibrary {
    TOVARO_CLASS(TGLMaterialLibrary)
public:
    // Library streams larger than this are refused before anything is read.
    static constexpr std::int64_t cMaxStreamSize = std::int64_t(256) << 20;

    explicit TGLMaterialLibrary(TComponent* owner);
    ~TGLMaterialLibrary() override;

    TGLLibMaterials* Materials() const { return mMaterials.get(); }
    // Copies the collection.
    void SetMaterials(const TGLLibMaterials* value);
    const std::string& TexturePaths() const { return mTexturePaths; }
    // Split at ";", each part trimmed of blanks, empty parts skipped, a "/" appended to a part
    // that lacks it.
    void SetTexturePaths(const std::string& value);
    const std::vector<std::string>& TexturePathList() const { return mTexturePathList; }
    const TTextureNeededEvent& OnTextureNeeded() const { return mOnTextureNeeded; }
    void SetOnTextureNeeded(const TTextureNeededEvent& handler) { mOnTextureNeeded = handler; }

    TGLAbstractLibMaterial* FindLibMaterial(const std::string& name) const override;
    TGLLibMaterial* LibMaterialByName(const std::string& name) const;

    // After streaming in: every texture matrix is computed again.
    void Loaded() override;

    // The library's description (its properties and materials). References to components are
    // written by name relative to the library's owner, so a shader owned by the same owner is
    // found again when the stream is loaded into a library of that owner.
    virtual void SaveLibraryToStream(TStream& stream);
    // Replaces the library's materials and texture paths by those of the library description
    // read from the stream's position to its end; the library's own name is kept. A stream that is too large, not a library description, or malformed
    // raises EReadError and leaves the library as it was (materials that used the old library
    // materials are detached in any case, as by any replacement of the collection).
    virtual void LoadLibraryFromStream(TStream& stream);

    void SaveToStream(TStream& stream) { SaveLibraryToStream(stream); }
    void LoadFromStream(TStream& stream) { LoadLibraryFromStream(stream); }
    // EFOpenError when the file cannot be opened.
    void SaveToFile(const std::string& fileName);
    void LoadFromFile(const std::string& fileName);

private:
    TComponent* ReferenceRoot();
    void ClearContents();
    void ReadDescriptionText(const std::string& text);

    std::unique_ptr<TGLLibMaterials> mMaterials;
    std::string mTexturePaths;
    std::vector<std::string> mTexturePathList;  // empty while the paths are
    TTextureNeededEvent mOnTextureNeeded;
};

}  // namespace tovaro
