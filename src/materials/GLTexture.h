// TGLTexture: the texture of a material. It holds the OpenGL parameters (filters, wrapping,
// environment mode, internal format, compression, anisotropy, texture-coordinate generation),
// its image source (a TGLTextureImage, GLTextureImage.h) and the OpenGL texture object it
// uploads the image into on first use, and it binds that object whenever its material applies
// it.
//
// A texture is owned by a material (or by any other TPersistent that publishes one) and reports
// its changes to it through SignalChange. An owner that implements IGLTextureOwner is told
// instead when the texture is switched on or off or between supplied and generated coordinates,
// because the geometry its scene object compiled depends on that. The texture owns its image,
// its two generation planes and its texture handle; the GL name in the handle lives in the
// share group of the context that was current at upload and is released with
// DestroyTextureHandles or the texture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <tovaro/base/VectorTypes.h>
#include <tovaro/core/GLMisc.h>
#include <tovaro/core/GLUpdateAbleObject.h>
#include <tovaro/gl/GLTypes.h>
#include <tovaro/materials/GLTextureImage.h>

namespace tovaro {

class TGLCoordinates;
class TGLTextureHandle;
struct TRenderContextInfo;

// The value names and their order are the stored form of the enumerated properties.
enum TGLTextureMode : uint8_t { tmDecal, tmModulate, tmBlend, tmReplace };
enum TGLTextureWrap : uint8_t { twBoth, twNone, twVertical, twHorizontal };
enum TGLTextureFormat : uint8_t {
    tfDefault,
    tfRGB,
    tfRGBA,
    tfRGB16,
    tfRGBA16,
    tfAlpha,
    tfLuminance,
    tfLuminanceAlpha,
    tfIntensity,
};
enum TGLTextureCompression : uint8_t { tcDefault, tcNone, tcStandard, tcHighQuality, tcHighSpeed };
enum TGLTextureFilteringQuality : uint8_t { tfIsotropic, tfAnisotropic };
enum TGLTextureMappingMode : uint8_t {
    tmmUser,
    tmmObjectLinear,
    tmmEyeLinear,
    tmmSphere,
    tmmCubeMapReflection,
    tmmCubeMapNormal,
};
enum TGLTextureImageAlpha : uint8_t {
    tiaDefault,
    tiaAlphaFromIntensity,
    tiaSuperBlackTransparent,
    tiaLuminance,
    tiaLuminanceSqrt,
    tiaOpaque,
    tiaTopLeftPointColorTransparent,
};

// Value names in declaration order, for property tables.
extern const char* const kTextureModeNames[4];
extern const char* const kTextureWrapNames[4];
extern const char* const kTextureFormatNames[9];
extern const char* const kTextureCompressionNames[5];
extern const char* const kTextureFilteringQualityNames[2];
extern const char* const kTextureMappingModeNames[6];
extern const char* const kTextureImageAlphaNames[7];
extern const char* const kMinFilterNames[6];
extern const char* const kMagFilterNames[2];

// Process-wide: the format used for tfDefault (initially tfRGBA) and the compression used for
// tcDefault (initially tcNone). tfDefault / tcDefault here mean tfRGBA / tcNone.
extern TGLTextureFormat DefaultTextureFormat;
extern TGLTextureCompression DefaultTextureCompression;

class TGLTexture;

// Implemented by the owner of a texture (the material): told, instead of a plain change, that the
// texture was switched on or off or between supplied and generated texture coordinates, so that
// the scene object above rebuilds its geometry rather than only repainting.
class IGLTextureOwner {
public:
    virtual void NotifyTexMapChange(TGLTexture* sender) = 0;

protected:
    ~IGLTextureOwner() = default;
};

class TGLTexture : public TGLUpdateAbleObject {
    TOVARO_CLASS(TGLTexture)
public:
    explicit TGLTexture(TPersistent* owner);
    ~TGLTexture() override;

    // From another texture: every setting but FilteringQuality, then the image as by SetImage;
    // both change flags set, no change signalled. Null raises the assignment error; a picture
    // goes to the image; other sources are ignored.
    void Assign(const TPersistent* source) override;

    // Published properties.
    std::string ImageClassName() const;
    // Replaces the image by a new one of the registered class of that name. An unknown name
    // raises EClassNotFound and keeps the current image; an empty name changes nothing.
    void SetImageClassName(const std::string& name);
    TGLTextureImage* Image() const { return mImage.get(); }
    // Makes the image an instance of value's class (replacing it when the class differs) and
    // assigns value to it.
    void SetImage(const TGLTextureImage* value);
    TGLTextureImageAlpha ImageAlpha() const { return mImageAlpha; }
    void SetImageAlpha(TGLTextureImageAlpha value);
    TGLMagFilter MagFilter() const { return mMagFilter; }
    void SetMagFilter(TGLMagFilter value);
    TGLMinFilter MinFilter() const { return mMinFilter; }
    void SetMinFilter(TGLMinFilter value);
    TGLTextureMode TextureMode() const { return mTextureMode; }
    void SetTextureMode(TGLTextureMode value);
    TGLTextureWrap TextureWrap() const { return mTextureWrap; }
    void SetTextureWrap(TGLTextureWrap value);
    TGLTextureFormat TextureFormat() const { return mTextureFormat; }
    void SetTextureFormat(TGLTextureFormat value);
    TGLTextureCompression Compression() const { return mCompression; }
    void SetCompression(TGLTextureCompression value);
    TGLTextureFilteringQuality FilteringQuality() const { return mFilteringQuality; }
    void SetFilteringQuality(TGLTextureFilteringQuality value);
    TGLTextureMappingMode MappingMode() const { return mMappingMode; }
    void SetMappingMode(TGLTextureMappingMode value);
    // The generation planes, (1, 0, 0, 0) until set; created on first use.
    TGLCoordinates* MappingSCoordinates() const;
    void SetMappingSCoordinates(const TGLCoordinates* value);
    TGLCoordinates* MappingTCoordinates() const;
    void SetMappingTCoordinates(const TGLCoordinates* value);
    bool Disabled() const { return mDisabled; }
    void SetDisabled(bool value);
    bool Enabled() const { return !mDisabled; }
    void SetEnabled(bool value) { SetDisabled(!value); }

    // Lets the owner (a library material) resolve image file names before they are read.
    const TTextureNeededEvent& OnTextureNeeded() const { return mOnTextureNeeded; }
    void SetOnTextureNeeded(const TTextureNeededEvent& handler) { mOnTextureNeeded = handler; }

    // The change flags that drive the next upload.
    bool IsImageChanged() const { return mImageChanged; }
    bool IsParamsChanged() const { return mParamsChanged; }
    void NotifyImageChange() { mImageChanged = true; }
    void NotifyParamsChange() { mParamsChanged = true; }

    // OpenGL side; a context must be current.
    // The GL texture name, (re)uploading first when a change flag is set or no name exists.
    virtual GLuint TextureHandle();
    bool HandleAllocated() const;
    // Creates the GL name if needed, binds it and sends the parameters; clears both flags.
    GLuint AllocateTextureHandle();
    // Releases the GL texture; both flags set, compressed size unknown again.
    void DestroyTextureHandles();
    // The internal format of the next upload (may send the compression hint).
    GLint InternalFormat();
    // Size the driver reports for a compressed upload, -1 when unknown.
    int32_t CompressedSize() const { return mCompressedSize; }
    // The power-of-two size last given to OpenGL.
    int32_t TexWidth() const { return mTexWidth; }
    int32_t TexHeight() const { return mTexHeight; }

    // Called by BeginMaterial / EndMaterial.
    void ApplyTexture(TRenderContextInfo& rci);
    // What ApplyTexture does for a disabled texture; a material without a texture does the same.
    static void ApplyNoTexture(TRenderContextInfo& rci);
    void UnApplyTexture(TRenderContextInfo& rci);
    // Texture unit 1, for a library material's second texture. textureMatrix is that library
    // material's texture matrix, or null while it is the identity.
    void ApplyAsSecondTexture(const TMat4f* textureMatrix);
    void UnApplyAsSecondTexture(const TMat4f* textureMatrix);

protected:
    virtual void UploadImage(GLenum target);
    virtual void SetTextureParameters(GLenum target);

private:
    void ParamChanged();
    void ReplaceImage(const TClassInfo& imageClass);
    void ApplyTexGen();
    void RelayTextureNeeded(TObject* sender, std::string& fileName);
    bool StoresImageClassName() const;
    bool StoresMappingS() const;
    bool StoresMappingT() const;

    std::unique_ptr<TGLTextureHandle> mHandle;
    std::unique_ptr<TGLTextureImage> mImage;
    mutable std::unique_ptr<TGLCoordinates> mMapS;  // created on first read
    mutable std::unique_ptr<TGLCoordinates> mMapT;
    TTextureNeededEvent mOnTextureNeeded;
    // Set by every change of the image or of a parameter; cleared by AllocateTextureHandle.
    bool mImageChanged = true;
    bool mParamsChanged = true;
    bool mDisabled = true;
    TGLTextureMode mTextureMode = tmDecal;
    TGLTextureWrap mTextureWrap = twBoth;
    TGLTextureFormat mTextureFormat = tfDefault;
    TGLMinFilter mMinFilter = miLinearMipmapLinear;
    TGLMagFilter mMagFilter = maLinear;
    TGLTextureImageAlpha mImageAlpha = tiaDefault;
    TGLTextureMappingMode mMappingMode = tmmUser;
    TGLTextureCompression mCompression = tcDefault;
    TGLTextureFilteringQuality mFilteringQuality = tfIsotropic;
    int32_t mCompressedSize = -1;
    int32_t mTexWidth = 0;
    int32_t mTexHeight = 0;
};

}  // namespace tovaro
