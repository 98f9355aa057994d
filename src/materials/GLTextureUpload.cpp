// The OpenGL side of TGLTexture: the texture object, its parameters and upload, and applying the
// texture on the first and second texture units.
#include <tovaro/base/Assert.h>
#include <tovaro/base/MatrixGeometry.h>
#include <tovaro/core/GLCoordinates.h>
#include <tovaro/core/GLStateCache.h>
#include <tovaro/core/RenderContextInfo.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLConstants.h>
#include <tovaro/gl/GLContext.h>
#include <tovaro/gl/GLContextHandles.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/gl/TexCoordRouting.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/materials/GLTexture.h>
#include <tovaro/materials/Picture.h>

namespace tovaro {

namespace {

// Drivers may queue several errors; this many reads empty any queue seen in practice.
constexpr int kMaxErrorsAfterUpload = 17;

// Indexed by the numeric value of TGLTextureMode in TextureModeGL, so the order here has to follow
// that enum; a swapped entry would select another blend without raising an error.
constexpr GLint kTextureModeGL[4] = {GL_DECAL, GL_MODULATE, GL_BLEND, GL_REPLACE};
// (S, T) per wrap mode.
constexpr GLint kWrapGL[4][2] = {
    {GL_REPEAT, GL_REPEAT}, {GL_CLAMP, GL_CLAMP}, {GL_CLAMP, GL_REPEAT}, {GL_REPEAT, GL_CLAMP}};
// Indexed by mMinFilter. The last four entries sample mipmaps, and OpenGL treats a texture with
// such a filter as incomplete until its mipmap chain is present.
constexpr GLint kMinFilterGL[6] = {GL_NEAREST,
                                   GL_LINEAR,
                                   GL_NEAREST_MIPMAP_NEAREST,
                                   GL_LINEAR_MIPMAP_NEAREST,
                                   GL_NEAREST_MIPMAP_LINEAR,
                                   GL_LINEAR_MIPMAP_LINEAR};
constexpr GLint kMagFilterGL[2] = {GL_NEAREST, GL_LINEAR};

// Frees the image's upload buffer whether the upload finished or raised.
struct TBitmapRelease {
    TGLTextureImage* image;
    ~TBitmapRelease() { image->ReleaseBitmap32(); }
};

// Six square faces of one size.
bool IsUsableCubeMap(const TGLTextureImage& image) {
    // Faces are measured against the width of cmtPX. If that is 256 and another face is 256 x 128,
    // the loop fails on the height and no face is uploaded.
    if (auto* cube = dynamic_cast<const TGLCubeMapImage*>(&image)) {
        const int32_t w = cube->Picture(cmtPX)->Width();
        // Without this test six faces of 0 x 0 would agree with one another and pass.
        if (w <= 0) return false;
        for (int face = 0; face < cCubeMapFaceCount; ++face) {
            const TPicture* p = cube->Picture(static_cast<TGLCubeMapTarget>(face));
            if (p->Width() != w || p->Height() != w) return false;
        }
        return true;
    }
    return image.ImageWidth() > 0 && image.ImageWidth() == image.ImageHeight();
}

GLint TextureModeGL(TGLTextureMode mode) {
    Assert(mode < 4, "TGLTexture: unknown texture mode");
    return kTextureModeGL[mode];
}

}  // namespace

// Asks without creating: unlike TextureHandle, it allocates no name and uploads nothing.
bool TGLTexture::HandleAllocated() const { return mHandle->GLName() != 0; }

// Returns the texture name and does any pending work on the way. A missing name, a changed image
// and changed parameters all take the same path: bind, set the parameters, upload again. Otherwise
// the stored name is returned as it is.
GLuint TGLTexture::TextureHandle() {
    if (mHandle->GLName() == 0 || mImageChanged || mParamsChanged) {
        AllocateTextureHandle();
        const GLenum target = mImage->TextureTarget();
        if (target == GL_TEXTURE_2D) {
            UploadImage(GL_TEXTURE_2D);
        } else if (target == GL_TEXTURE_CUBE_MAP_ARB && GL_ARB_texture_cube_map && IsUsableCubeMap(*mImage)) {
            // The face enumerants are consecutive in OpenGL, so counting upwards visits all six.
            // If the faces fail the test above, nothing is uploaded but the name is still
            // returned.
            for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB; ++face)
                UploadImage(face);
        }
    }
    return mHandle->GLName();
}

// Prepares the texture object but loads no pixels. TextureHandle uploads right afterwards and
// relies on the binding made here, because an upload goes to the texture bound on the active unit.
GLuint TGLTexture::AllocateTextureHandle() {
    if (mHandle->GLName() == 0) mHandle->Allocate();
    const GLuint name = mHandle->GLName();
    Assert(name != 0, "TGLTexture.AllocateTextureHandle: no texture name could be allocated");
    const GLenum target = mImage->TextureTarget();
    if (target != GL_TEXTURE_CUBE_MAP_ARB || GL_ARB_texture_cube_map) {
        glBindTexture(target, name);
        // The bind went around the binding cache, on whichever unit is active: no cached entry can
        // be trusted any more, or a later bind of the texture the cache remembers would be skipped.
        ResetTextureBindingCache();
        // Texture parameters are stored in the bound object, so this has to follow the bind.
        SetTextureParameters(target);
    }
    mImageChanged = false;
    mParamsChanged = false;
    return name;
}

// Raising both flags makes the next TextureHandle call build the texture again from the image; -1
// marks the compressed size as unknown.
void TGLTexture::DestroyTextureHandles() {
    mHandle->Release();
    mImageChanged = true;
    mParamsChanged = true;
    mCompressedSize = -1;
}

void TGLTexture::SetTextureParameters(GLenum target) {
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Unpack settings belong to the context, not to the texture, so values left by other code
    // would skew how the upload reads its rows. An alignment of 4 adds no padding between rows of
    // four-byte pixels.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    Assert(mTextureWrap < 4 && mMinFilter < 6 && mMagFilter < 2, "TGLTexture: unknown wrap or filter");
    glTexParameteri(target, GL_TEXTURE_WRAP_S, kWrapGL[mTextureWrap][0]);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, kWrapGL[mTextureWrap][1]);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, kMinFilterGL[mMinFilter]);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, kMagFilterGL[mMagFilter]);
    // Sent in both cases because the value stays with the texture object: on leaving
    // tfAnisotropic, 1 (the OpenGL default) has to overwrite the earlier 2.
    if (GL_EXT_texture_filter_anisotropic)
        glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, mFilteringQuality == tfAnisotropic ? 2 : 1);
}

// Picks the internal format for the upload and, when compression is on, also sets the compression
// hint. That side effect is why it has to run before the pixels are handed to OpenGL.
GLint TGLTexture::InternalFormat() {
    TGLTextureFormat format = mTextureFormat;
    // The texture's own setting wins, then the global default, then tfRGBA. With both at tfDefault
    // the result is tfRGBA, so tfDefault cannot reach the switches below.
    if (format == tfDefault) format = DefaultTextureFormat == tfDefault ? tfRGBA : DefaultTextureFormat;
    TGLTextureCompression compression = tcNone;
    // Without the extension the compression stays tcNone whatever was asked for, and the plain
    // formats are used.
    if (GL_ARB_texture_compression) {
        compression = mCompression;
        if (compression == tcDefault)
            compression = DefaultTextureCompression == tcDefault ? tcNone : DefaultTextureCompression;
    }
    if (compression == tcNone) {
        switch (format) {
            case tfRGB: return GL_RGB;
            case tfRGBA: return GL_RGBA;
            case tfRGB16: return GL_RGB5;
            case tfRGBA16: return GL_RGBA4;
            case tfAlpha: return GL_ALPHA;
            case tfLuminance: return GL_LUMINANCE;
            case tfLuminanceAlpha: return GL_LUMINANCE_ALPHA;
            case tfIntensity: return GL_INTENSITY;
            case tfDefault: break;
        }
        AssertionFailed("TGLTexture.InternalFormat: unknown texture format");
    }
    switch (compression) {
        case tcStandard: glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, GL_DONT_CARE); break;
        case tcHighQuality: glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, GL_NICEST); break;
        case tcHighSpeed: glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, GL_FASTEST); break;
        default: AssertionFailed("TGLTexture.InternalFormat: unknown texture compression");
    }
    // The generic compressed formats leave the bit depth to the driver, so the 16-bit variants
    // share an entry with their full-depth counterparts.
    switch (format) {
        case tfRGB:
        case tfRGB16: return GL_COMPRESSED_RGB_ARB;
        case tfRGBA:
        case tfRGBA16: return GL_COMPRESSED_RGBA_ARB;
        case tfAlpha: return GL_COMPRESSED_ALPHA_ARB;
        case tfLuminance: return GL_COMPRESSED_LUMINANCE_ARB;
        case tfLuminanceAlpha: return GL_COMPRESSED_LUMINANCE_ALPHA_ARB;
        case tfIntensity: return GL_COMPRESSED_INTENSITY_ARB;
        case tfDefault: break;
    }
    AssertionFailed("TGLTexture.InternalFormat: unknown texture format");
}

// Loads one image: the 2D texture or a single cube face, as named by target. The texture must
// already be bound, and the alpha changes are made in the acquired bitmap before it is registered.
void TGLTexture::UploadImage(GLenum target) {
    TGLBitmap32* bitmap = mImage->AcquireBitmap32(target);
    TBitmapRelease release{mImage.get()};
    // The guard already exists here, so the image is told to release its buffer on this early
    // return too.
    if (!bitmap || bitmap->IsEmpty()) return;
    const GLint format = InternalFormat();
    switch (mImageAlpha) {
        case tiaDefault: break;
        case tiaAlphaFromIntensity:
        case tiaLuminance: bitmap->AlphaFromIntensity(); break;
        case tiaSuperBlackTransparent: bitmap->AlphaTransparentForValue(0); break;
        case tiaLuminanceSqrt:
            bitmap->AlphaFromIntensity();
            bitmap->AlphaSqrt();
            break;
        case tiaOpaque: bitmap->AlphaToValue(255); break;
        case tiaTopLeftPointColorTransparent: {
            const uint8_t* first = bitmap->Data();
            // Packs the first pixel's three colour bytes with the first one lowest: 10, 20, 30
            // become 10 + 20 * 256 + 30 * 65536 = 1971210.
            bitmap->AlphaTransparentForValue(int32_t(first[0]) | int32_t(first[1]) << 8 | int32_t(first[2]) << 16);
            break;
        }
        default: AssertionFailed("TGLTexture.UploadImage: unknown image alpha");
    }
    // Has to come before the upload, since the glGetError calls below would otherwise consume
    // errors left by earlier code.
    RaisePendingGLError();
    bitmap->RegisterAsTexture(target, mMinFilter, mTexWidth, mTexHeight, format);
    GLint compressedSize = -1;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &compressedSize);
    // OpenGL answers this query with an error when the image is not compressed, so -1 is the
    // normal result for plain formats. The loop below then empties the queue, so that later checks
    // do not trip over it.
    mCompressedSize = glGetError() == GL_NO_ERROR ? compressedSize : -1;
    for (int i = 0; i < kMaxErrorsAfterUpload; ++i)
        if (glGetError() == GL_NO_ERROR) break;
}

// Works on the active texture unit. tmmUser touches nothing and thus counts on the unapply methods
// having switched generation off after the previous texture.
void TGLTexture::ApplyTexGen() {
    switch (mMappingMode) {
        case tmmUser: break;
        case tmmObjectLinear:
        case tmmEyeLinear: {
            const bool object = mMappingMode == tmmObjectLinear;
            const GLint mode = object ? GL_OBJECT_LINEAR : GL_EYE_LINEAR;
            const GLenum plane = object ? GL_OBJECT_PLANE : GL_EYE_PLANE;
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
            glTexGenfv(GL_S, plane, MappingSCoordinates()->DataPointer());
            // OpenGL multiplies an eye plane by the inverse of the modelview matrix current at
            // this call, so in tmmEyeLinear the matrix in force here decides where the texture
            // lies.
            glTexGenfv(GL_T, plane, MappingTCoordinates()->DataPointer());
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            break;
        }
        case tmmSphere:
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            break;
        case tmmCubeMapReflection:
        case tmmCubeMapNormal: {
            const GLint mode = mMappingMode == tmmCubeMapReflection ? GL_REFLECTION_MAP_ARB : GL_NORMAL_MAP_ARB;
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
            // A cube map is looked up by a three-part direction, so R is generated as well; the 2D
            // modes need just S and T.
            glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, mode);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            glEnable(GL_TEXTURE_GEN_R);
            break;
        }
        default: AssertionFailed("TGLTexture: unknown mapping mode");
    }
}

void TGLTexture::ApplyNoTexture(TRenderContextInfo& rci) {
    DisableGLState(rci.glStates, gsTexture2D);
    RouteTexCoordsToNone();
}

void TGLTexture::ApplyTexture(TRenderContextInfo& rci) {
    if (mDisabled) {
        ApplyNoTexture(rci);
        return;
    }
    const GLenum target = mImage->TextureTarget();
    if (target == GL_TEXTURE_2D) {
        EnableGLState(rci.glStates, gsTexture2D);
        // Fetched before the cached bind because it may bind and upload outside the cache, which
        // resets the cache.
        const GLuint name = TextureHandle();
        BindTextureCached(0, GL_TEXTURE_2D, name);
    } else if (target == GL_TEXTURE_CUBE_MAP_ARB && GL_ARB_texture_cube_map) {
        EnableGLState(rci.glStates, gsTextureCubeMap);
        const GLuint name = TextureHandle();
        BindTextureCached(0, GL_TEXTURE_CUBE_MAP_ARB, name);
        // Reflection and normal maps are generated in eye space; the inverse of the view rotation
        // (the transpose of its orthonormal part) brings them back to the world the cube lives in.
        glMatrixMode(GL_TEXTURE);
        // A copy, because the matrix is changed in place and the context still needs its own; with
        // no matrix given, the identity is used.
        TMat4f m = rci.modelViewMatrix ? *rci.modelViewMatrix : IdentityMatrix;
        Mat4Orthonormalize(m);
        if (GL_ARB_transpose_matrix) {
            // This call reads its input row by row, so it loads the transpose of what
            // glLoadMatrixf would take from the same numbers. Both branches leave the same texture
            // matrix.
            glLoadTransposeMatrixfARB(m.data());
        } else {
            Mat4Transpose(m);
            glLoadMatrixf(m.data());
        }
        glMatrixMode(GL_MODELVIEW);
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, TextureModeGL(mTextureMode));
    ApplyTexGen();
    RouteTexCoordsToMain();
}

// Undoes the cube map state and coordinate generation of ApplyTexture. The 2D capability stays
// enabled; ApplyNoTexture is what turns it off.
void TGLTexture::UnApplyTexture(TRenderContextInfo& rci) {
    if (mDisabled) return;
    if (rci.glStates.Contains(gsTextureCubeMap)) {
        DisableGLState(rci.glStates, gsTextureCubeMap);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    if (mMappingMode != tmmUser) {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        // R is enabled just by the cube map modes, but disabling it when it is already off does
        // nothing.
        glDisable(GL_TEXTURE_GEN_R);
    }
}

void TGLTexture::ApplyAsSecondTexture(const TMat4f* textureMatrix) {
    if (mDisabled) return;
    // Enables, environment, generation and the texture matrix all act on the active unit, so the
    // switch comes first. Unit 0 is made active again at the end because ApplyTexture does not
    // select a unit itself.
    glActiveTextureARB(GL_TEXTURE1_ARB);
    const GLenum target = mImage->TextureTarget();
    // Unit 1 is outside the capability cache, which tracks unit 0 only.
    glEnable(target);
    const GLuint name = TextureHandle();
    BindTextureCached(1, target, name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, TextureModeGL(mTextureMode));
    ApplyTexGen();
    if (textureMatrix) {
        glMatrixMode(GL_TEXTURE);
        glLoadMatrixf(textureMatrix->data());
        glMatrixMode(GL_MODELVIEW);
    }
    glActiveTextureARB(GL_TEXTURE0_ARB);
}

// Pass a matrix here if one was passed to ApplyAsSecondTexture; with null the texture matrix of
// unit 1 is left as it stands.
void TGLTexture::UnApplyAsSecondTexture(const TMat4f* textureMatrix) {
    glActiveTextureARB(GL_TEXTURE1_ARB);
    if (mMappingMode != tmmUser) {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
    }
    if (textureMatrix) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
    glDisable(mImage->TextureTarget());
    glActiveTextureARB(GL_TEXTURE0_ARB);
}

}  // namespace tovaro
