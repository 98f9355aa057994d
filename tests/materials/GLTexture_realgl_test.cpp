// Textures on Mesa's llvmpipe, off-screen (GLX under a virtual X display, or EGL without one): the sizes and mipmap levels GL really
// holds after an upload, a textured quad read back pixel by pixel, and cube maps that upload
// only with six square faces of one size. A test that cannot get a context fails.
#include <tovaro/materials/GLTexture.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "PictureSamples.h"
#include <tovaro/core/GLStateCache.h>
#include <tovaro/core/RenderContextInfo.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLConstants.h>
#include <tovaro/gl/GLContext.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/gl/TexCoordRouting.h>
#include <tovaro/materials/Picture.h>
#include "support/PbufferGL.h"


namespace tovaro {

// A pbuffer of kSize x kSize pixels with a context on it (GLX, or EGL when the tests run there),
// made with plain GLX or EGL calls so that this test needs nothing above the materials.
class TTexturePbufferContext : public TGLContext {
    TOVARO_CLASS(TTexturePbufferContext)
public:
    static constexpr int kSize = 64;

    TTexturePbufferContext() = default;
    ~TTexturePbufferContext() override { DestroyOnFree(); }
    bool HasPlatformContext() const override { return mGL != nullptr; }
    void PresentFrame() override {}

protected:
    void PlatformCreate(TGLDeviceHandle) override {
        auto gl = std::make_unique<testing::TPbufferGL>();
        const std::string failure = gl->Create(kSize, kSize);
        gl->ReleaseCurrent();
        if (!failure.empty()) throw EGLContext(failure);
        mGL = std::move(gl);
    }
    void PlatformCreateOffscreen(TGLDeviceHandle device, std::int32_t, std::int32_t) override {
        PlatformCreate(device);
    }
    void PlatformMakeCurrent() override {
        if (!mGL->MakeCurrent()) throw EGLContext("activation failed");
    }
    void PlatformReleaseCurrent() override { mGL->ReleaseCurrent(); }
    void PlatformShare(TGLContext*) override {}
    void PlatformDestroy() override { mGL.reset(); }

private:
    std::unique_ptr<testing::TPbufferGL> mGL;
};
TOVARO_DEFINE_CLASS_INFO(TTexturePbufferContext, TGLContext, nullptr)

namespace {

using test::Bytes;
using Pixel = std::array<int, 4>;

class GLTextureRealGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_THROW(mContext.CreateOnDevice(1));
        ASSERT_NO_THROW(mContext.MakeCurrent());
        mCurrent = true;
        InitializeGLStateCaches();
        ResetTexCoordRouting();
        RouteTexCoordsToMain();
    }
    void TearDown() override {
        mTexture.reset();  // its GL name goes while the context is current
        if (mCurrent) mContext.ReleaseCurrent();
        ResetTexCoordRouting();
    }

    TGLTexture& NewTexture() {
        mTexture = std::make_unique<TGLTexture>(nullptr);
        return *mTexture;
    }

    static void LoadPng(TPicture& picture, uint32_t w, uint32_t h, const Bytes& rgb) {
        const Bytes png = test::MakeRgbPng(w, h, rgb);
        picture.LoadFromMemory(png.data(), png.size());
    }

    static std::array<GLint, 2> LevelSize(GLenum target, int level) {
        GLint w = -1, h = -1;
        glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &h);
        return {w, h};
    }

    static Pixel ReadPixel(int x, int y) {
        unsigned char rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    TTexturePbufferContext mContext;  // declared before the texture, so it outlives it
    std::unique_ptr<TGLTexture> mTexture;
    TRenderContextInfo mRci;
    bool mCurrent = false;
};

TEST_F(GLTextureRealGL, A100By60PictureBecomes128By64WithEveryMipmapLevel) {
    TGLTexture& t = NewTexture();
    LoadPng(*static_cast<TGLPersistentImage*>(t.Image())->Picture(), 100, 60, Bytes(100 * 60 * 3, 128));
    t.SetDisabled(false);
    const GLuint name = t.TextureHandle();
    ASSERT_NE(name, 0u);
    EXPECT_EQ(t.TexWidth(), 128);
    EXPECT_EQ(t.TexHeight(), 64);
    glBindTexture(GL_TEXTURE_2D, name);
    // 128 x 64 halves down to 1 x 1 in eight levels; the narrow side stays at 1.
    const std::array<std::array<GLint, 2>, 8> expected{
        {{128, 64}, {64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}, {1, 1}}};
    for (int level = 0; level < 8; ++level) EXPECT_EQ(LevelSize(GL_TEXTURE_2D, level), expected[level]) << level;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Without a mipmap filter only level 0 is there.
    t.SetMinFilter(miLinear);
    glBindTexture(GL_TEXTURE_2D, t.TextureHandle());
    EXPECT_EQ(LevelSize(GL_TEXTURE_2D, 0), (std::array<GLint, 2>{128, 64}));
    GLint param = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &param);
    EXPECT_EQ(param, GL_LINEAR);
}

TEST_F(GLTextureRealGL, OnceUploadedThePictureKeepsOnlyItsEncodedBytesAndUploadsAlikeAgain) {
    TGLTexture& t = NewTexture();
    TPicture& picture = *static_cast<TGLPersistentImage*>(t.Image())->Picture();
    Bytes rgb(8 * 4 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
    LoadPng(picture, 8, 4, rgb);
    const std::vector<uint8_t> encoded = picture.EncodedData();
    ASSERT_TRUE(picture.HoldsPixels());
    t.SetMinFilter(miNearest);
    t.SetDisabled(false);
    auto texels = [&] {
        glBindTexture(GL_TEXTURE_2D, t.TextureHandle());
        Bytes out(8 * 4 * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    };
    const Bytes first = texels();
    EXPECT_FALSE(picture.HoldsPixels()) << "the texture object holds them now";
    EXPECT_EQ(picture.EncodedData(), encoded);
    EXPECT_EQ(picture.Width(), 8);
    // Uploaded bottom-up: the picture's top row is the texture's last.
    for (int x = 0; x < 8; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(first[(3 * 8 + x) * 4 + c], rgb[x * 3 + c]) << x << " " << c;
    // A change of parameters uploads the whole image again, from the bytes decoded anew.
    t.SetMagFilter(maNearest);
    EXPECT_EQ(texels(), first);
    EXPECT_EQ(picture.ScanLine(1)[0], rgb[8 * 3]) << "read back on demand";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLTextureRealGL, ATexturedQuadShowsThePicturesQuadrantsWhereTheProjectionPutsThem) {
    // 64 x 64: top-left red, top-right green, bottom-left blue, bottom-right white (rows top
    // first, as pictures are).
    const int n = TTexturePbufferContext::kSize;
    Bytes rgb;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const bool top = y < n / 2, left = x < n / 2;
            if (top && left) rgb.insert(rgb.end(), {255, 0, 0});
            else if (top) rgb.insert(rgb.end(), {0, 255, 0});
            else if (left) rgb.insert(rgb.end(), {0, 0, 255});
            else rgb.insert(rgb.end(), {255, 255, 255});
        }
    TGLTexture& t = NewTexture();
    LoadPng(*static_cast<TGLPersistentImage*>(t.Image())->Picture(), n, n, rgb);
    t.SetMinFilter(miNearest);
    t.SetMagFilter(maNearest);
    t.SetTextureMode(tmReplace);
    t.SetDisabled(false);

    glViewport(0, 0, n, n);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit per pixel: window x = X, window y = Y.
    glOrtho(0, n, 0, n, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    mRci.modelViewMatrix = &IdentityMatrix;
    t.ApplyTexture(mRci);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glBegin(GL_QUADS);
    RoutedTexCoord2f(0, 0);
    glVertex2f(0, 0);
    RoutedTexCoord2f(1, 0);
    glVertex2f(float(n), 0);
    RoutedTexCoord2f(1, 1);
    glVertex2f(float(n), float(n));
    RoutedTexCoord2f(0, 1);
    glVertex2f(0, float(n));
    glEnd();
    t.UnApplyTexture(mRci);
    glFinish();
    // glReadPixels counts rows from the bottom: the picture's top half is at y >= 32.
    EXPECT_EQ(ReadPixel(16, 48), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(48, 48), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(ReadPixel(16, 16), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(ReadPixel(48, 16), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(ReadPixel(0, n - 1), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(n - 1, 0), (Pixel{255, 255, 255, 255}));

    // Disabled, the same quad is drawn untextured in the current colour.
    t.SetDisabled(true);
    t.ApplyTexture(mRci);
    glColor4f(0.2f, 0.4f, 0.6f, 1);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(float(n), 0);
    glVertex2f(float(n), float(n));
    glVertex2f(0, float(n));
    glEnd();
    glFinish();
    EXPECT_EQ(ReadPixel(16, 48), (Pixel{51, 102, 153, 255}));
}

TEST_F(GLTextureRealGL, ACubeMapUploadsOnlyWithSixSquareFacesOfOneSize) {
    ASSERT_TRUE(GL_ARB_texture_cube_map);
    struct Case {
        const char* what;
        std::array<std::array<uint32_t, 2>, 6> sizes;
        GLint expectedWidth;
    };
    const Case cases[] = {
        {"six 16 x 16 faces", {{{16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}}}, 16},
        {"one face 16 x 8", {{{16, 16}, {16, 16}, {16, 16}, {16, 8}, {16, 16}, {16, 16}}}, 0},
        {"one face 8 x 8", {{{16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}, {8, 8}}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGLTexture& t = NewTexture();
        t.SetImageClassName("TGLCubeMapImage");
        auto* cube = static_cast<TGLCubeMapImage*>(t.Image());
        for (int face = 0; face < cCubeMapFaceCount; ++face) {
            auto [w, h] = c.sizes[face];
            LoadPng(*cube->Picture(static_cast<TGLCubeMapTarget>(face)), w, h,
                    Bytes(size_t(w) * h * 3, uint8_t(30 * face)));
        }
        t.SetDisabled(false);
        const GLuint name = t.TextureHandle();
        ASSERT_NE(name, 0u);
        glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, name);
        for (int face = 0; face < cCubeMapFaceCount; ++face)
            EXPECT_EQ(LevelSize(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + face, 0)[0], c.expectedWidth) << face;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, 0);
        ResetTextureBindingCache();
    }
}

}  // namespace
}  // namespace tovaro
