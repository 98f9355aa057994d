// Textures against the GL call recorder: upload and parameters, apply and unapply for every
// mapping mode, the internal format with and without compression, the second texture unit, cube
// maps, and the error checks around an upload.
#include <tovaro/materials/GLTexture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "PictureSamples.h"
#include <tovaro/base/MatrixGeometry.h>
#include <tovaro/core/GLCoordinates.h>
#include <tovaro/core/GLStateCache.h>
#include <tovaro/core/RenderContextInfo.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLConstants.h>
#include <tovaro/gl/GLContext.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/gl/TexCoordRouting.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/materials/Picture.h>
#include "support/GLRecorder.h"
#include "support/NullGLContext.h"

namespace tovaro {


namespace {

using Texts = std::vector<std::string>;
using test::Bytes;

// Declared first so the texture handles are released while the recorder still answers.
class GLTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.MakeCurrent();
        InitializeGLStateCaches();
        ResetTexCoordRouting();
        // The render context points at the fixture's matrix, so a test that changes view changes
        // what the next ApplyTexture sees.
        rci.modelViewMatrix = &view;
        rec.Clear();
    }
    void TearDown() override {
        ctx.ReleaseCurrent();
        InitializeGLStateCaches();
    }

    // A persistent-image texture holding a w x h picture, enabled.
    static void Fill(TGLTexture& t, uint32_t w, uint32_t h, const Bytes& rgb = {}) {
        // Three bytes per pixel. Without given pixels the picture is an even grey of 90, enough
        // where only the calls matter.
        Bytes pixels = rgb.empty() ? Bytes(size_t(w) * h * 3, 90) : rgb;
        Bytes png = test::MakeRgbPng(w, h, pixels);
        // The cast holds only while the texture still has its initial image class, so Fill can't
        // be used after SetImageClassName has chosen another one.
        static_cast<TGLPersistentImage*>(t.Image())->Picture()->LoadFromMemory(png.data(), png.size());
        t.SetDisabled(false);
    }

    TGLRecorder rec;
    testing::TNullGLContext ctx;
    TRenderContextInfo rci;
    TMat4f view = IdentityMatrix;
};

// Matrices built by cross products hold -0 where the arithmetic gives it; GL takes it as 0.
Texts WithoutNegativeZeros(Texts texts) {
    // Replaces -0 only where a comma or closing brace follows: "-0," becomes "0,", while "-0.5" is
    // left alone because a point comes next.
    for (std::string& t : texts) t = std::regex_replace(t, std::regex("-0([,}])"), "0$1");
    return texts;
}

// glEnable and glDisable are in the filter with the coordinate generation calls, so a test using
// it has to keep other switches, such as GL_TEXTURE_2D, from being recorded.
const std::initializer_list<std::string_view> kTexGenCalls = {"glTexGeni", "glTexGenfv", "glEnable", "glDisable"};

TEST_F(GLTextureTest, DisabledTextureSwitchesTexturingOffAndUploadsNothing) {
    TGLTexture t(nullptr);
    // The state cache must believe texturing is on, or the disable would be skipped as redundant.
    // Routing is likewise switched to the main unit first, so that its return to tcrNone is a
    // visible change.
    rci.glStates.Include(gsTexture2D);
    RouteTexCoordsToMain();
    rec.Clear();
    t.ApplyTexture(rci);
    EXPECT_EQ(rec.Texts(), Texts{"glDisable(GL_TEXTURE_2D)"});
    EXPECT_FALSE(rci.glStates.Contains(gsTexture2D));
    EXPECT_EQ(TexCoordRoutingMode(), tcrNone);
    rec.Clear();
    t.UnApplyTexture(rci);
    EXPECT_EQ(rec.Size(), 0u);
}

TEST_F(GLTextureTest, FirstApplyUploadsOnceAndLaterAppliesOnlyBindAndSetTheMode) {
    TGLTexture t(nullptr);
    // Neither side is a power of two, so the picture has to be scaled before the upload: 100 x 60
    // becomes 128 x 64, the size the texture reports afterwards.
    Fill(t, 100, 60);
    rec.Clear();
    t.ApplyTexture(rci);
    const Texts expected{
        "glEnable(GL_TEXTURE_2D)",
        "glGenTextures(1, ptr)",
        "glBindTexture(GL_TEXTURE_2D, 1)",
        "glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST)",
        "glPixelStorei(GL_UNPACK_ALIGNMENT, 4)",
        "glPixelStorei(GL_UNPACK_ROW_LENGTH, 0)",
        "glPixelStorei(GL_UNPACK_SKIP_ROWS, 0)",
        "glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0)",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT)",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT)",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR)",
        "glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR)",
        "glGetError()",  // nothing pending before the upload
        "glGetIntegerv(GL_MAX_TEXTURE_SIZE, ptr)",
        "gluScaleImage(GL_RGBA, 100, 60, GL_UNSIGNED_BYTE, ptr, 128, 64, GL_UNSIGNED_BYTE, ptr)",
        "gluBuild2DMipmaps(GL_TEXTURE_2D, 6408, 128, 64, GL_RGBA, GL_UNSIGNED_BYTE, ptr)",
        "glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, ptr)",
        "glGetError()",
        "glGetError()",  // the drain stops at the first "no error"
        "glBindTexture(GL_TEXTURE_2D, 1)",
        "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL)",
    };
    // Compares the whole sequence, so the order counts as well: parameters are set after the first
    // bind, the error queue is checked before the upload, and the texture is bound again
    // afterwards before the environment mode is set.
    EXPECT_EQ(rec.Texts(), expected) << rec.Dump();
    EXPECT_EQ(t.TexWidth(), 128);
    EXPECT_EQ(t.TexHeight(), 64);
    EXPECT_EQ(TexCoordRoutingMode(), tcrMain);
    EXPECT_FALSE(t.IsImageChanged() || t.IsParamsChanged());

    rec.Clear();
    // UnApplyTexture leaves 2D texturing enabled and the texture bound. Both are known to the
    // caches, so the second application has just the environment mode left to send.
    t.UnApplyTexture(rci);
    t.ApplyTexture(rci);
    EXPECT_EQ(rec.Texts(), Texts{"glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL)"});

    // Setting a filter to its value changes nothing; a new value re-sends and re-uploads.
    t.SetMagFilter(maLinear);
    rec.Clear();
    t.TextureHandle();
    EXPECT_EQ(rec.Size(), 0u);
    // The change marks the texture for a new upload but keeps its handle: the name is still 1 and
    // no glGenTextures appears.
    t.SetMagFilter(maNearest);
    rec.Clear();
    EXPECT_EQ(t.TextureHandle(), 1u);
    EXPECT_EQ(rec.Count("glGenTextures"), 0u);
    EXPECT_TRUE(rec.Contains("glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST)"));
    EXPECT_EQ(rec.Count("gluBuild2DMipmaps"), 1u);

    rec.Clear();
    t.DestroyTextureHandles();
    EXPECT_TRUE(rec.Contains("glDeleteTextures(1, {1})"));
    EXPECT_FALSE(t.HandleAllocated());
    // With the handle gone, GL holds neither pixels nor parameters, so both count as changed and
    // the next use sends everything again. The compressed size goes back to -1, meaning unknown.
    EXPECT_TRUE(t.IsImageChanged() && t.IsParamsChanged());
    EXPECT_EQ(t.CompressedSize(), -1);
}

TEST_F(GLTextureTest, WrapFiltersModesAndAnisotropyReachGL) {
    struct Case {
        // Runs after Fill and before the first application, so the first upload already uses the
        // changed setting.
        std::function<void(TGLTexture&)> set;
        Texts expected;  // glTexParameteri and glTexEnvi calls, in order
    };
    const std::string pre = "glTexParameteri(GL_TEXTURE_2D, ";
    const Case cases[] = {
        {[](TGLTexture& t) { t.SetTextureWrap(twNone); },
         {pre + "GL_TEXTURE_WRAP_S, GL_CLAMP)", pre + "GL_TEXTURE_WRAP_T, GL_CLAMP)"}},
        {[](TGLTexture& t) { t.SetTextureWrap(twVertical); },
         {pre + "GL_TEXTURE_WRAP_S, GL_CLAMP)", pre + "GL_TEXTURE_WRAP_T, GL_REPEAT)"}},
        {[](TGLTexture& t) { t.SetTextureWrap(twHorizontal); },
         {pre + "GL_TEXTURE_WRAP_S, GL_REPEAT)", pre + "GL_TEXTURE_WRAP_T, GL_CLAMP)"}},
        {[](TGLTexture& t) { t.SetMinFilter(miNearestMipmapLinear); },
         {pre + "GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR)"}},
        {[](TGLTexture& t) { t.SetMinFilter(miLinearMipmapNearest); },
         {pre + "GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST)"}},
        {[](TGLTexture& t) { t.SetMagFilter(maNearest); }, {pre + "GL_TEXTURE_MAG_FILTER, GL_NEAREST)"}},
        {[](TGLTexture& t) { t.SetTextureMode(tmModulate); },
         {"glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE)"}},
        {[](TGLTexture& t) { t.SetTextureMode(tmBlend); },
         {"glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND)"}},
        {[](TGLTexture& t) { t.SetTextureMode(tmReplace); },
         {"glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE)"}},
        {[](TGLTexture&) { GL_EXT_texture_filter_anisotropic = true; },
         {pre + "GL_TEXTURE_MAX_ANISOTROPY_EXT, 1)"}},
        {[](TGLTexture& t) {
             // The parameter is sent whenever the extension is there: 1 for the default quality,
             // as in the case before, and 2 for tfAnisotropic.
             GL_EXT_texture_filter_anisotropic = true;
             t.SetFilteringQuality(tfAnisotropic);
         },
         {pre + "GL_TEXTURE_MAX_ANISOTROPY_EXT, 2)"}},
    };
    const Texts defaults{pre + "GL_TEXTURE_WRAP_S, GL_REPEAT)", pre + "GL_TEXTURE_WRAP_T, GL_REPEAT)",
                         pre + "GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR)",
                         pre + "GL_TEXTURE_MAG_FILTER, GL_LINEAR)",
                         "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL)"};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        // The flag is global and two of the cases turn it on, so it is reset before each texture
        // is made.
        GL_EXT_texture_filter_anisotropic = false;
        TGLTexture t(nullptr);
        Fill(t, 4, 4);
        c.set(t);
        rec.Clear();
        t.ApplyTexture(rci);
        // The checks below look for each call anywhere in this list; they do not compare
        // positions.
        Texts got = rec.Texts({"glTexParameteri", "glTexEnvi"});
        for (const std::string& e : c.expected)
            EXPECT_NE(std::find(got.begin(), got.end(), e), got.end()) << e << "\n" << rec.Dump();
        // Everything else keeps its default.
        for (const std::string& d : defaults) {
            // The key is the call up to its last comma, which leaves out the value:
            // "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE". A default is required only if no
            // expected call has the same key. For tmModulate this drops the GL_DECAL default and
            // still demands the wrap and filter ones.
            const std::string key = d.substr(0, d.rfind(','));
            bool replaced = false;
            for (const std::string& e : c.expected) replaced |= e.substr(0, e.rfind(',')) == key;
            if (!replaced) {
                EXPECT_NE(std::find(got.begin(), got.end(), d), got.end()) << d;
            }
        }
        t.DestroyTextureHandles();
    }
}

TEST_F(GLTextureTest, EachMappingModeGeneratesItsCoordinatesAndUnapplyTurnsThemOff) {
    struct Case {
        TGLTextureMappingMode mode;
        Texts apply;
    };
    const Case cases[] = {
        {tmmUser, {}},
        {tmmObjectLinear,
         {"glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR)", "glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR)",
          "glTexGenfv(GL_S, GL_OBJECT_PLANE, {1, 0, 0, 0})", "glTexGenfv(GL_T, GL_OBJECT_PLANE, {0, 2, 0, 0})",
          "glEnable(GL_TEXTURE_GEN_S)", "glEnable(GL_TEXTURE_GEN_T)"}},
        {tmmEyeLinear,
         {"glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR)", "glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR)",
          "glTexGenfv(GL_S, GL_EYE_PLANE, {1, 0, 0, 0})", "glTexGenfv(GL_T, GL_EYE_PLANE, {0, 2, 0, 0})",
          "glEnable(GL_TEXTURE_GEN_S)", "glEnable(GL_TEXTURE_GEN_T)"}},
        {tmmSphere,
         {"glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP)", "glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP)",
          "glEnable(GL_TEXTURE_GEN_S)", "glEnable(GL_TEXTURE_GEN_T)"}},
        {tmmCubeMapReflection,
         {"glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB)",
          "glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB)",
          "glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB)", "glEnable(GL_TEXTURE_GEN_S)",
          "glEnable(GL_TEXTURE_GEN_T)", "glEnable(GL_TEXTURE_GEN_R)"}},
        {tmmCubeMapNormal,
         {"glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP_ARB)", "glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP_ARB)",
          "glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP_ARB)", "glEnable(GL_TEXTURE_GEN_S)",
          "glEnable(GL_TEXTURE_GEN_T)", "glEnable(GL_TEXTURE_GEN_R)"}},
    };
    // All three coordinates are switched off whatever the mode switched on, so R appears here even
    // for the modes that generate only S and T.
    const Texts unapplyGenerated{"glDisable(GL_TEXTURE_GEN_S)", "glDisable(GL_TEXTURE_GEN_T)",
                                 "glDisable(GL_TEXTURE_GEN_R)"};
    for (const Case& c : cases) {
        SCOPED_TRACE(kTextureMappingModeNames[c.mode]);
        TGLTexture t(nullptr);
        Fill(t, 4, 4);
        t.SetMappingMode(c.mode);
        // Makes the T plane (0, 2, 0), unlike the S plane of (1, 0, 0), so swapped planes or an
        // ignored setting would show in the linear modes.
        t.MappingTCoordinates()->SetVectorXYZ(0, 2, 0);
        // Uploads ahead of time. Together with the state set below this keeps the upload and the
        // enabling of GL_TEXTURE_2D out of the recorded calls.
        t.TextureHandle();
        rci.glStates.Include(gsTexture2D);
        rec.Clear();
        t.ApplyTexture(rci);
        EXPECT_EQ(rec.Texts(kTexGenCalls), c.apply);
        rec.Clear();
        t.UnApplyTexture(rci);
        // User coordinates generate nothing, so there is nothing to undo and no call is made.
        EXPECT_EQ(rec.Texts(), c.mode == tmmUser ? Texts{} : unapplyGenerated);
        EXPECT_TRUE(rci.glStates.Contains(gsTexture2D)) << "2D texturing is left on for the next material";
        t.DestroyTextureHandles();
    }
}

TEST_F(GLTextureTest, InternalFormatFollowsFormatCompressionAndTheExtension) {
    struct Case {
        TGLTextureFormat format;
        TGLTextureCompression compression;
        bool extension;
        GLint expected;
        // The hint belongs to the compressed formats: it is expected where the result is one of
        // them and must be absent otherwise, even when compression was asked for but the extension
        // is missing.
        Texts hint;
    };
    const std::string hint = "glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, ";
    const Case cases[] = {
        {tfDefault, tcDefault, true, GL_RGBA, {}},
        {tfRGB16, tcHighQuality, true, GL_COMPRESSED_RGB_ARB, {hint + "GL_NICEST)"}},
        {tfRGB16, tcHighQuality, false, GL_RGB5, {}},
        {tfRGBA16, tcNone, true, GL_RGBA4, {}},
        {tfRGBA16, tcStandard, true, GL_COMPRESSED_RGBA_ARB, {hint + "GL_DONT_CARE)"}},
        {tfAlpha, tcHighSpeed, true, GL_COMPRESSED_ALPHA_ARB, {hint + "GL_FASTEST)"}},
        {tfLuminance, tcStandard, true, GL_COMPRESSED_LUMINANCE_ARB, {hint + "GL_DONT_CARE)"}},
        {tfLuminanceAlpha, tcStandard, true, GL_COMPRESSED_LUMINANCE_ALPHA_ARB, {hint + "GL_DONT_CARE)"}},
        {tfIntensity, tcStandard, true, GL_COMPRESSED_INTENSITY_ARB, {hint + "GL_DONT_CARE)"}},
        {tfIntensity, tcNone, true, GL_INTENSITY, {}},
        {tfLuminanceAlpha, tcDefault, false, GL_LUMINANCE_ALPHA, {}},
        {tfRGB, tcDefault, true, GL_RGB, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kTextureFormatNames[c.format]) + " " + kTextureCompressionNames[c.compression] +
                     (c.extension ? " with" : " without"));
        GL_ARB_texture_compression = c.extension;
        TGLTexture t(nullptr);
        t.SetTextureFormat(c.format);
        t.SetCompression(c.compression);
        rec.Clear();
        // Asking for the format is what sends the hint, so no upload is needed. Example: tfRGB16
        // with tcHighQuality gives GL_COMPRESSED_RGB_ARB and GL_NICEST with the extension, but
        // plain GL_RGB5 and no hint without it.
        EXPECT_EQ(t.InternalFormat(), c.expected);
        EXPECT_EQ(rec.Texts(), c.hint);
    }

    // The process-wide defaults stand in for tfDefault and tcDefault.
    GL_ARB_texture_compression = true;
    DefaultTextureFormat = tfLuminance;
    DefaultTextureCompression = tcHighSpeed;
    TGLTexture t(nullptr);
    EXPECT_EQ(t.InternalFormat(), GL_COMPRESSED_LUMINANCE_ARB);
    // The defaults can themselves be set to the default values. That must not loop or fail; the
    // result is uncompressed GL_RGBA.
    DefaultTextureFormat = tfDefault;
    DefaultTextureCompression = tcDefault;
    EXPECT_EQ(t.InternalFormat(), GL_RGBA);
    // These variables outlast the test, so they are left with concrete values for whatever runs
    // next.
    DefaultTextureFormat = tfRGBA;
    DefaultTextureCompression = tcNone;
}

TEST_F(GLTextureTest, UploadChecksPendingErrorsAndRecordsTheCompressedSize) {
    TGLTexture t(nullptr);
    Fill(t, 4, 4);
    // An error left over from an earlier call has to be reported before the upload, or it would
    // look as if the upload had caused it. The count after the catch confirms that no image call
    // was made.
    rec.PushError(GL_INVALID_ENUM);
    try {
        t.TextureHandle();
        ADD_FAILURE() << "no exception";
    } catch (const EOpenGLError& e) {
        EXPECT_STREQ(e.what(), "invalid enumerant");
    }
    EXPECT_EQ(rec.Count("glTexImage2D") + rec.Count("gluBuild2DMipmaps"), 0u);

    rec.Override(glGetTexLevelParameteriv, [](GLenum, GLint, GLenum, GLint* out) { *out = 1234; });
    // Changing the filter marks the texture for another upload, and the size query belongs to the
    // upload. The same texture works again here after the exception.
    t.SetMinFilter(miLinear);
    t.TextureHandle();
    EXPECT_EQ(t.CompressedSize(), 1234);

    // A driver that rejects the query leaves the size unknown; the queue is drained.
    rec.Override(glGetTexLevelParameteriv, [&](GLenum, GLint, GLenum, GLint* out) {
        *out = 99;
        // Two errors, because reading just one would leave the other to surface in some later
        // check. The 99 already written must be thrown away as well, since a failed query has no
        // valid answer.
        rec.PushError(GL_INVALID_OPERATION);
        rec.PushError(GL_INVALID_VALUE);
    });
    t.SetMinFilter(miNearest);
    t.TextureHandle();
    EXPECT_EQ(t.CompressedSize(), -1);
    EXPECT_EQ(rec.PendingErrors(), 0u);
}

TEST_F(GLTextureTest, ImageAlphaIsDerivedBeforeTheUpload) {
    // 4 x 1: black, white, grey 64, red. Rows are bottom-up, but a single row reads the same.
    const Bytes rgb{0, 0, 0, 255, 255, 255, 64, 64, 64, 255, 0, 0};
    // A key that is not black: exactly the first pixel's colour goes, not its mirror (blue and
    // red swapped) and not black.
    const Bytes keyed{10, 20, 30, 30, 20, 10, 0, 0, 0, 10, 20, 30};
    struct Case {
        TGLTextureImageAlpha alpha;
        std::vector<int> expected;
        const Bytes* image = nullptr;  // rgb when none
    };
    const Case cases[] = {
        {tiaDefault, {255, 255, 255, 255}},
        {tiaOpaque, {255, 255, 255, 255}},
        {tiaAlphaFromIntensity, {0, 255, 64, 85}},
        {tiaLuminance, {0, 255, 64, 85}},
        {tiaLuminanceSqrt, {0, 255, 127, 147}},  // trunc(sqrt(i / 255) * 255)
        {tiaSuperBlackTransparent, {0, 255, 255, 255}},
        {tiaTopLeftPointColorTransparent, {0, 255, 255, 255}},
        {tiaTopLeftPointColorTransparent, {0, 255, 255, 0}, &keyed},
        {tiaSuperBlackTransparent, {255, 255, 0, 255}, &keyed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kTextureImageAlphaNames[c.alpha]) + (c.image ? ", keyed image" : ""));
        TGLTexture t(nullptr);
        Fill(t, 4, 1, c.image ? *c.image : rgb);
        // A filter without mipmaps sends the pixels through glTexImage2D, the call overridden
        // below; a mipmap filter would go to gluBuild2DMipmaps. At 4 x 1 no scaling comes between
        // the source and the checked pixels.
        t.SetMinFilter(miNearest);
        t.SetImageAlpha(c.alpha);
        std::vector<int> alphas;
        rec.Override(glTexImage2D, [&](GLenum, GLint, GLint, GLsizei w, GLsizei, GLint, GLenum, GLenum,
                                       const void* pixels) {
            // Pixels arrive as four bytes each with alpha last, so pixel i has its alpha at i * 4
            // + 3. The values are copied out during the call.
            for (int i = 0; i < w; ++i) alphas.push_back(static_cast<const uint8_t*>(pixels)[i * 4 + 3]);
        });
        t.TextureHandle();
        EXPECT_EQ(alphas, c.expected);
        t.DestroyTextureHandles();
    }
}

TEST_F(GLTextureTest, BlankImageUploadsItsSizeWithoutMipmapsForPlainFilters) {
    TGLTexture t(nullptr);
    t.SetImageClassName("TGLBlankImage");
    // The casts are valid because the class name set above replaced the initial image. As 6 has
    // become 8 before the upload, no gluScaleImage call is expected.
    static_cast<TGLBlankImage*>(t.Image())->SetWidth(6);  // rounded up to 8 by the bitmap
    static_cast<TGLBlankImage*>(t.Image())->SetHeight(4);
    t.SetMinFilter(miNearest);
    t.SetDisabled(false);
    rec.Clear();
    t.TextureHandle();
    EXPECT_EQ(rec.Texts({"glTexImage2D", "gluBuild2DMipmaps", "gluScaleImage"}),
              Texts{"glTexImage2D(GL_TEXTURE_2D, 0, 6408, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, ptr)"});
}

TEST_F(GLTextureTest, SecondTextureUsesUnitOneAndTheLibraryMaterialsMatrix) {
    GL_ARB_multitexture = true;
    TMat4f matrix = IdentityMatrix;
    // The fourth row is the translation. It shows up as the thirteenth number in glLoadMatrixf,
    // the 0.5 near the end of the expected call.
    matrix[3] = {0.5f, 0, 0, 1};
    struct Case {
        const char* what;
        TGLTextureMappingMode mode;
        const TMat4f* matrix;
        // Both lists begin by selecting unit 1 and end by selecting unit 0, and a matrix load is
        // followed by a return to GL_MODELVIEW. The code that follows in a frame relies on finding
        // those two settings.
        Texts apply;
        Texts unapply;
    };
    const Case cases[] = {
        {"user coordinates, identity matrix", tmmUser, nullptr,
         {"glActiveTextureARB(GL_TEXTURE1_ARB)", "glEnable(GL_TEXTURE_2D)", "glBindTexture(GL_TEXTURE_2D, 1)",
          "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL)", "glActiveTextureARB(GL_TEXTURE0_ARB)"},
         {"glActiveTextureARB(GL_TEXTURE1_ARB)", "glDisable(GL_TEXTURE_2D)", "glActiveTextureARB(GL_TEXTURE0_ARB)"}},
        {"sphere map with a matrix", tmmSphere, &matrix,
         {"glActiveTextureARB(GL_TEXTURE1_ARB)", "glEnable(GL_TEXTURE_2D)", "glBindTexture(GL_TEXTURE_2D, 1)",
          "glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL)",
          "glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP)", "glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP)",
          "glEnable(GL_TEXTURE_GEN_S)", "glEnable(GL_TEXTURE_GEN_T)", "glMatrixMode(GL_TEXTURE)",
          "glLoadMatrixf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0, 0, 1})", "glMatrixMode(GL_MODELVIEW)",
          "glActiveTextureARB(GL_TEXTURE0_ARB)"},
         {"glActiveTextureARB(GL_TEXTURE1_ARB)", "glDisable(GL_TEXTURE_GEN_S)", "glDisable(GL_TEXTURE_GEN_T)",
          "glDisable(GL_TEXTURE_GEN_R)", "glMatrixMode(GL_TEXTURE)", "glLoadIdentity()",
          "glMatrixMode(GL_MODELVIEW)", "glDisable(GL_TEXTURE_2D)", "glActiveTextureARB(GL_TEXTURE0_ARB)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the second round would find states cached by the first, and calls in the
        // expected list could be skipped.
        InitializeGLStateCaches();
        TGLTexture t(nullptr);
        Fill(t, 4, 4);
        t.SetMappingMode(c.mode);
        const GLuint name = t.TextureHandle();  // uploaded earlier, as on a library material's first frame
        // The lists are written for a texture named 1. The recorder hands out names as it goes, so
        // the bind call is rewritten with the name this texture received.
        Texts apply = c.apply;
        for (std::string& call : apply)
            if (call == "glBindTexture(GL_TEXTURE_2D, 1)") call = "glBindTexture(GL_TEXTURE_2D, " + std::to_string(name) + ")";
        rec.Clear();
        t.ApplyAsSecondTexture(c.matrix);
        EXPECT_EQ(rec.Texts(), apply) << rec.Dump();
        rec.Clear();
        // Takes the same matrix as the application. Null means none was loaded, so the texture
        // matrix is not touched; otherwise it is put back to identity while unit 1 is still
        // selected.
        t.UnApplyAsSecondTexture(c.matrix);
        EXPECT_EQ(rec.Texts(), c.unapply);
        t.DestroyTextureHandles();
    }
    TGLTexture disabled(nullptr);
    rec.Clear();
    // A disabled texture must not even select unit 1 and come back.
    disabled.ApplyAsSecondTexture(nullptr);
    EXPECT_EQ(rec.Size(), 0u);
}

// A cube map whose six faces are the given sizes.
void FillCube(TGLTexture& t, const std::vector<std::pair<uint32_t, uint32_t>>& sizes) {
    // Replaces the texture's image, which the cast below depends on. sizes must have an entry for
    // each of the six faces, as it is indexed without a check.
    t.SetImageClassName("TGLCubeMapImage");
    auto* cube = static_cast<TGLCubeMapImage*>(t.Image());
    for (int face = 0; face < cCubeMapFaceCount; ++face) {
        auto [w, h] = sizes[face];
        // Each face gets its own grey, 0 to 200 in steps of 40, which still fits in a byte.
        Bytes png = test::MakeRgbPng(w, h, Bytes(size_t(w) * h * 3, uint8_t(40 * face)));
        cube->Picture(static_cast<TGLCubeMapTarget>(face))->LoadFromMemory(png.data(), png.size());
    }
    t.SetDisabled(false);
    // Chosen so that each face is one glTexImage2D call; a mipmap filter would bring in
    // gluBuild2DMipmaps.
    t.SetMinFilter(miLinear);
}

TEST_F(GLTextureTest, CubeMapUploadsSixSquareFacesAndLoadsTheViewRotation) {
    GL_ARB_texture_cube_map = true;
    GL_ARB_transpose_matrix = true;
    TGLTexture t(nullptr);
    FillCube(t, std::vector<std::pair<uint32_t, uint32_t>>(6, {8, 8}));
    // A view turned 90 degrees about z and moved: the texture matrix gets the rotation only.
    view = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}};
    // The view's last row, (5, 6, 7), must not reach the texture matrix: reflections depend on the
    // direction of the view, not on its position.
    rec.Clear();
    t.ApplyTexture(rci);
    const Texts faces{"GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB", "GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB",
                      "GL_TEXTURE_CUBE_MAP_POSITIVE_Y_ARB", "GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB",
                      "GL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB", "GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB"};
    Texts expectedUploads;
    for (const std::string& f : faces)
        expectedUploads.push_back("glTexImage2D(" + f + ", 0, 6408, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, ptr)");
    // The order matters as well as the number: positive before negative for X, then Y, then Z.
    EXPECT_EQ(rec.Texts({"glTexImage2D"}), expectedUploads);
    EXPECT_TRUE(rec.Contains("glEnable(GL_TEXTURE_CUBE_MAP_ARB)"));
    EXPECT_TRUE(rec.Contains("glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, 1)"));
    EXPECT_TRUE(rec.Contains("glTexParameteri(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR)"));
    // With the extension the rotation is passed on as it lies in memory, 0, 1, 0, 0, -1, 0 and so
    // on, and GL does the transposing.
    EXPECT_EQ(WithoutNegativeZeros(rec.Texts({"glMatrixMode", "glLoadTransposeMatrixfARB", "glLoadMatrixf"})),
              (Texts{"glMatrixMode(GL_TEXTURE)",
                     "glLoadTransposeMatrixfARB({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})",
                     "glMatrixMode(GL_MODELVIEW)"}));
    EXPECT_TRUE(rci.glStates.Contains(gsTextureCubeMap));

    rec.Clear();
    t.UnApplyTexture(rci);
    EXPECT_EQ(rec.Texts(), (Texts{"glDisable(GL_TEXTURE_CUBE_MAP_ARB)", "glMatrixMode(GL_TEXTURE)",
                                  "glLoadIdentity()", "glMatrixMode(GL_MODELVIEW)"}));

    // Without the transpose extension the matrix is transposed here: GL receives the transpose
    // of the rotation, i.e. its rows as columns.
    GL_ARB_transpose_matrix = false;
    rec.Clear();
    t.ApplyTexture(rci);
    // The same rotation with rows and columns swapped: the 1 that was second is now fifth, and the
    // -1 that was fifth is second. Both paths therefore leave GL with the same matrix.
    EXPECT_EQ(WithoutNegativeZeros(rec.Texts({"glLoadMatrixf"})),
              Texts{"glLoadMatrixf({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})"});
}

TEST_F(GLTextureTest, CubeMapsThatCannotBeUploadedStayEmpty) {
    struct Case {
        const char* what;
        bool extension;
        std::vector<std::pair<uint32_t, uint32_t>> sizes;
    };
    const Case cases[] = {
        {"a face that is not square", true, {{8, 8}, {8, 8}, {8, 4}, {8, 8}, {8, 8}, {8, 8}}},
        {"faces of two sizes", true, {{8, 8}, {8, 8}, {8, 8}, {8, 8}, {8, 8}, {4, 4}}},
        {"no extension", false, std::vector<std::pair<uint32_t, uint32_t>>(6, {8, 8})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GL_ARB_texture_cube_map = c.extension;
        TGLTexture t(nullptr);
        FillCube(t, c.sizes);
        rec.Clear();
        // Must get through without an exception: an unusable cube map means no image, not a
        // failure of the drawing.
        t.ApplyTexture(rci);
        EXPECT_EQ(rec.Count("glTexImage2D") + rec.Count("gluBuild2DMipmaps"), 0u) << rec.Dump();
        // Without the extension the cube map target does not exist, so nothing may be bound to it
        // and the state must not be marked as on. The other two cases are checked only for the
        // missing upload.
        if (!c.extension) {
            EXPECT_EQ(rec.Count("glBindTexture"), 0u);
            EXPECT_FALSE(rci.glStates.Contains(gsTextureCubeMap));
        }
        // Also called after a failed application, so that rci and the texture matrix are restored
        // before the next case.
        t.UnApplyTexture(rci);
        t.DestroyTextureHandles();
    }
    // An empty cube map counts as unusable too.
    GL_ARB_texture_cube_map = true;
    TGLTexture empty(nullptr);
    empty.SetImageClassName("TGLCubeMapImage");
    empty.SetDisabled(false);
    rec.Clear();
    empty.TextureHandle();
    EXPECT_EQ(rec.Count("glTexImage2D") + rec.Count("gluBuild2DMipmaps"), 0u);
}

TEST_F(GLTextureTest, AnUploadOutsideApplyDoesNotLeaveTheBindingCacheStale) {
    TGLTexture a(nullptr), b(nullptr);
    Fill(a, 4, 4);
    Fill(b, 4, 4);
    a.ApplyTexture(rci);  // a bound and cached on unit 0
    // An upload has to bind its texture, here name 2, on the same unit. If the cache still said
    // that name 1 was bound, the next application of a would skip its bind and draw with the
    // pixels of b.
    b.TextureHandle();    // b uploaded elsewhere (a frame copied into it, say): GL now has b bound
    rec.Clear();
    a.ApplyTexture(rci);
    // One bind is expected, although a was the last texture applied.
    EXPECT_EQ(rec.Texts({"glBindTexture"}), Texts{"glBindTexture(GL_TEXTURE_2D, 1)"});
}

}  // namespace
}  // namespace tovaro
