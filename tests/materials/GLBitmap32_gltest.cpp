/*
 * Checks how a bitmap is handed to GL as a texture. Bitmaps are filled from a PNG made in memory
 * and registered while a recorder is active, so the log shows the size query, any scaling through
 * GLU and the way mipmaps are made. Overrides of single GL functions look at the buffers passed
 * along or simulate GLU failures. The size really uploaded comes back through the two reference
 * parameters.
 */
#include <tovaro/materials/GLBitmap32.h>

#include <gtest/gtest.h>

#include <cstring>

#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/materials/Picture.h>
#include "support/GLRecorder.h"
#include "PictureSamples.h"

namespace tovaro {
namespace {

using Texts = std::vector<std::string>;

// A bitmap filled from a width x height RGB picture.
void FillFromPicture(TGLBitmap32& b, uint32_t width, uint32_t height) {
    TPicture p;
    // Widening to size_t comes first so that the product is not computed in 32 bits. The picture
    // has 3 bytes for each pixel, all with the value 100.
    test::Bytes png = test::MakeRgbPng(width, height, test::Bytes(size_t(width) * height * 3, 100));
    p.LoadFromMemory(png.data(), png.size());
    b.Assign(&p);
}

// The comparison is limited to these calls, so whatever else registering may call does not affect
// it. UploadCalls lists the entries by index and must be extended together with this array.
const char* const kUploadCalls[] = {"glGetIntegerv", "gluScaleImage", "glTexImage2D", "glTexParameteri",
                                    "gluBuild2DMipmaps"};

Texts UploadCalls(const TGLRecorder& rec) {
    return rec.Texts({kUploadCalls[0], kUploadCalls[1], kUploadCalls[2], kUploadCalls[3], kUploadCalls[4]});
}

// GL_RGBA is 6408 as an internal format (printed as a number).
TEST(GLBitmap32Upload, ScalesToPowersOfTwoAndPicksTheMipmapPath) {
    struct Case {
        const char* name;
        GLenum target;
        TGLMinFilter filter;
        bool generateMipmapExtension;
        Texts expected;
    };
    // Each side goes up to the next power of two: 100 becomes 128 and 60 becomes 64.
    const std::string scale = "gluScaleImage(GL_RGBA, 100, 60, GL_UNSIGNED_BYTE, ptr, 128, 64, GL_UNSIGNED_BYTE, ptr)";
    const std::string query = "glGetIntegerv(GL_MAX_TEXTURE_SIZE, ptr)";
    const std::string image = "glTexImage2D(GL_TEXTURE_2D, 0, 6408, 128, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, ptr)";
    // The filter decides whether mipmaps are needed at all. If so, the driver makes them only for
    // GL_TEXTURE_2D with the extension present, and GLU does in the other cases. The generate
    // parameter has to precede glTexImage2D, because it is the upload of the base level that
    // triggers the generation.
    const Case cases[] = {
        {"linear: no mipmaps", GL_TEXTURE_2D, miLinear, true, {query, scale, image}},
        {"nearest: no mipmaps", GL_TEXTURE_2D, miNearest, false, {query, scale, image}},
        {"mipmaps by GLU", GL_TEXTURE_2D, miLinearMipmapLinear, false,
         {query, scale, "gluBuild2DMipmaps(GL_TEXTURE_2D, 6408, 128, 64, GL_RGBA, GL_UNSIGNED_BYTE, ptr)"}},
        {"mipmaps by the driver", GL_TEXTURE_2D, miNearestMipmapNearest, true,
         {query, scale, "glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, 1)", image}},
        {"cube face: GLU even with the extension", GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB, miLinearMipmapLinear, true,
         {query, scale,
          "gluBuild2DMipmaps(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB, 6408, 128, 64, GL_RGBA, GL_UNSIGNED_BYTE, ptr)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLBitmap32 b;
        FillFromPicture(b, 100, 60);
        ASSERT_EQ(b.Width(), 100);
        TGLRecorder rec;
        // Setting the flag while the recorder lives lets its destructor put the old value back
        // before the next case.
        GL_SGIS_generate_mipmap = c.generateMipmapExtension;
        int32_t w = 0, h = 0;
        b.RegisterAsTexture(c.target, c.filter, w, h, GL_RGBA);
        EXPECT_EQ(w, 128);
        EXPECT_EQ(h, 64);
        EXPECT_EQ(UploadCalls(rec), c.expected) << rec.Dump();
    }
}

TEST(GLBitmap32Upload, UploadsTheScaledCopyOrTheBufferItself) {
    TGLBitmap32 b;
    FillFromPicture(b, 100, 60);
    TGLRecorder rec;
    const void* scaledOut = nullptr;
    const void* uploaded = nullptr;
    rec.Override(gluScaleImage, [&](GLenum, GLsizei, GLsizei, GLenum, const void* in, GLsizei wOut, GLsizei hOut,
                                    GLenum, void* out) {
        EXPECT_EQ(in, b.Data());
        // For 128 x 64 pixels of 4 bytes this writes 32768 bytes.
        std::memset(out, 7, size_t(wOut) * size_t(hOut) * 4);  // the whole buffer must be writable
        scaledOut = out;
        return GLint(0);
    });
    int lastByte = -1;
    rec.Override(glTexImage2D, [&](GLenum, GLint, GLint, GLsizei w, GLsizei h, GLint, GLenum, GLenum, const void* p) {
        uploaded = p;
        // Reading the last byte, at index 32767, during the upload shows that the scaled buffer is
        // still alive and has its full size then.
        lastByte = static_cast<const uint8_t*>(p)[size_t(w) * size_t(h) * 4 - 1];
    });
    int32_t w = 0, h = 0;
    b.RegisterAsTexture(GL_TEXTURE_2D, miLinear, w, h, GL_RGBA);
    EXPECT_NE(scaledOut, nullptr);
    EXPECT_EQ(uploaded, scaledOut);
    EXPECT_EQ(lastByte, 7);

    // A 3 x 2 picture fills a 4 x 2 buffer: power-of-two sides go up as they are, uncopied.
    TGLBitmap32 small;
    FillFromPicture(small, 3, 2);
    // Clear empties the log but leaves the overrides in place, so uploaded is set again by the
    // next call.
    rec.Clear();
    small.RegisterAsTexture(GL_TEXTURE_2D, miLinear, w, h, GL_RGB);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(rec.Count("gluScaleImage"), 0u);
    EXPECT_EQ(uploaded, small.Data());
}

TEST(GLBitmap32Upload, SidesAreLimitedByTheMaximumTextureSize) {
    TGLBitmap32 b;
    FillFromPicture(b, 100, 60);
    TGLRecorder rec;
    // The limit wins over rounding up: 100 would become 128 but is held at 64, while 60 rounds up
    // to 64 as usual.
    rec.SetInteger(GL_MAX_TEXTURE_SIZE, 64);
    int32_t w = 0, h = 0;
    b.RegisterAsTexture(GL_TEXTURE_2D, miLinear, w, h, GL_RGBA);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    EXPECT_TRUE(rec.Contains("gluScaleImage(GL_RGBA, 100, 60, GL_UNSIGNED_BYTE, ptr, 64, 64, GL_UNSIGNED_BYTE, ptr)"))
        << rec.Dump();
}

TEST(GLBitmap32Upload, EmptyBitmapUploadsNothing) {
    TGLBitmap32 b;
    TGLRecorder rec;
    // The value -1 cannot be a real size, so finding it afterwards shows that an empty bitmap
    // leaves the output alone. Not even the maximum size is queried.
    int32_t w = -1, h = -1;
    b.RegisterAsTexture(GL_TEXTURE_2D, miLinear, w, h, GL_RGBA);
    EXPECT_EQ(rec.Size(), 0u) << rec.Dump();
    EXPECT_EQ(w, -1);
}

TEST(GLBitmap32Upload, GluFailuresRaiseWithTheGluText) {
    struct Case {
        const char* name;
        TGLMinFilter filter;
        // Selects which of the two GLU functions reports the error.
        bool failScale;
        const char* uploadCall;  // must not appear
    };
    const Case cases[] = {
        {"scale fails", miLinear, true, "glTexImage2D"},
        {"mipmaps fail", miLinearMipmapLinear, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLBitmap32 b;
        FillFromPicture(b, 100, 60);
        TGLRecorder rec;
        // With the extension the driver would make the mipmaps, and the failing gluBuild2DMipmaps
        // would not be reached.
        GL_SGIS_generate_mipmap = false;
        if (c.failScale)
            rec.Override(gluScaleImage, [](GLenum, GLsizei, GLsizei, GLenum, const void*, GLsizei, GLsizei, GLenum,
                                           void*) { return GLint(GLU_OUT_OF_MEMORY); });
        else
            rec.Override(gluBuild2DMipmaps, [](GLenum, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) {
                return GLint(GLU_OUT_OF_MEMORY);
            });
        int32_t w = 0, h = 0;
        try {
            b.RegisterAsTexture(GL_TEXTURE_2D, c.filter, w, h, GL_RGBA);
            ADD_FAILURE() << "no EOpenGLError";
        } catch (const EOpenGLError& e) {
            // The GLU error code has to arrive in the exception as readable text and not just as a
            // number.
            EXPECT_NE(std::string(e.what()).find("out of memory"), std::string::npos) << e.what();
        }
        // A failed scale must stop before the upload, as the scaled buffer holds no valid picture.
        // For the mipmap case there is no later upload call to rule out, hence the null.
        if (c.uploadCall) {
            EXPECT_EQ(rec.Count(c.uploadCall), 0u) << rec.Dump();
        }
    }
}

}  // namespace
}  // namespace tovaro
