#include <tovaro/materials/GLBitmap32.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include <tovaro/base/Assert.h>
#include <tovaro/core/GLMisc.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/materials/Picture.h>

namespace tovaro {

TOVARO_REGISTER_CLASS(TGLBitmap32, TPersistent)

namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// GLU reports its failures only through the return value; glGetError never sees them, so an
// unchecked failure would upload an uninitialised buffer as if all went well.
void CheckGluResult(const char* function, GLint result) {
    if (result == 0) return;
    const GLubyte* text = gluErrorString ? gluErrorString(GLenum(result)) : nullptr;
    throw EOpenGLError(std::string(function) + ": " +
                       (text ? reinterpret_cast<const char*>(text) : "GLU error " + std::to_string(result)));
}

// Same limits as decoded pictures: nothing larger is ever allocated for a bitmap.
void CheckBitmapSize(int64_t width, int64_t height) {
    if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels)
        throw ETexture("TGLBitmap32: a bitmap of " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels exceeds the size limit");
}

}  // namespace

void ExpandBGR24(const uint8_t* src, uint8_t* dst, int32_t count) {
    if (count <= 0) return;
    int32_t i = 0;
    if constexpr (kLittleEndian) {
        // Four-byte loads overlap the next pixel, so the last pixel is done bytewise below.
        for (; i < count - 1; ++i, src += 3, dst += 4)
            Store32(dst, (__builtin_bswap32(Load32(src)) >> 8) | 0xFF000000u);
    }
    for (; i < count; ++i, src += 3, dst += 4) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = 255;
    }
}

void ExpandRGB24(const uint8_t* src, uint8_t* dst, int32_t count) {
    if (count <= 0) return;
    int32_t i = 0;
    if constexpr (kLittleEndian) {
        for (; i < count - 1; ++i, src += 3, dst += 4) Store32(dst, Load32(src) | 0xFF000000u);
    }
    for (; i < count; ++i, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
    }
}

void SwizzleBGRA32(const uint8_t* src, uint8_t* dst, int32_t count) {
    if (count <= 0) return;
    if constexpr (kLittleEndian) {
        for (int32_t i = 0; i < count; ++i, src += 4, dst += 4) {
            uint32_t v = Load32(src);
            Store32(dst, (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16));
        }
    } else {
        for (int32_t i = 0; i < count; ++i, src += 4, dst += 4) {
            uint8_t b = src[0], g = src[1], r = src[2], a = src[3];
            dst[0] = r;
            dst[1] = g;
            dst[2] = b;
            dst[3] = a;
        }
    }
}

TGLBitmap32::TGLBitmap32() = default;
TGLBitmap32::~TGLBitmap32() = default;

void TGLBitmap32::Resize() {
    mDataSize = mWidth * mHeight * 4;
    mData.resize(size_t(mDataSize));
    if (mDataSize == 0) mData.shrink_to_fit();
}

void TGLBitmap32::SetBitmapWidth(int32_t w) {
    int64_t rounded = (int64_t(w) + 3) / 4 * 4;
    if (w < 0) rounded = w;  // rounding must not turn -1..-3 into 0
    if (rounded == mWidth) return;
    Assert(rounded >= 0, "TGLBitmap32.SetBitmapWidth: the width must not be negative");
    CheckBitmapSize(rounded, mHeight);
    mWidth = static_cast<int32_t>(rounded);
    Resize();
}

void TGLBitmap32::SetBitmapHeight(int32_t h) {
    if (h == mHeight) return;
    Assert(h >= 0, "TGLBitmap32.SetBitmapHeight: the height must not be negative");
    CheckBitmapSize(mWidth, h);
    mHeight = h;
    Resize();
}

uint8_t* TGLBitmap32::ScanLine(int32_t row) {
    Assert(row >= 0 && row < mHeight && mWidth > 0, "TGLBitmap32.ScanLine: row out of range");
    return mData.data() + size_t(row) * size_t(mWidth) * 4;
}

void TGLBitmap32::Assign(const TPersistent* source) {
    if (!source) {
        mWidth = mHeight = mDataSize = 0;
        mData.clear();
        mData.shrink_to_fit();
        return;
    }
    if (auto* other = dynamic_cast<const TGLBitmap32*>(source)) {
        if (other == this) return;
        mData = other->mData;
        mWidth = other->mWidth;
        mHeight = other->mHeight;
        mDataSize = other->mDataSize;
        return;
    }
    if (auto* picture = dynamic_cast<const TPicture*>(source)) {
        AssignPicture(*picture);
        return;
    }
    TPersistent::Assign(source);
}

// A picture whose width is a multiple of 4 is converted row by row. Any other width is rounded
// up to the next multiple of 4 and the rows are stretched over it (nearest pixel, horizontally
// only), so that every row stays aligned for the upload. Alpha survives the stretch: a
// translucent picture must not turn opaque because of its width.
void TGLBitmap32::AssignPicture(const TPicture& picture) {
    const int32_t srcWidth = picture.Width();
    const int32_t height = picture.IsEmpty() ? 0 : picture.Height();
    const int32_t width = picture.IsEmpty() ? 0 : (srcWidth + 3) / 4 * 4;
    CheckBitmapSize(width, height);
    std::vector<uint8_t> data(size_t(width) * size_t(height) * 4);
    const int bpp = picture.BytesPerPixel();
    std::vector<uint8_t> stretched(width == srcWidth ? 0 : size_t(width) * size_t(bpp));
    for (int32_t y = 0; y < height; ++y) {
        // Without the flag the buffer is bottom-up: picture row 0 lands in the last buffer row.
        int32_t bufferRow = mFlipRowsOnAssign ? y : height - 1 - y;
        const uint8_t* src = picture.ScanLine(y);
        if (!stretched.empty()) {
            for (int32_t x = 0; x < width; ++x) {
                int64_t sx = int64_t(x) * srcWidth / width;
                std::memcpy(&stretched[size_t(x) * bpp], src + sx * bpp, size_t(bpp));
            }
            src = stretched.data();
        }
        uint8_t* dst = data.data() + size_t(bufferRow) * size_t(width) * 4;
        if (bpp == 4)
            std::memcpy(dst, src, size_t(width) * 4);
        else
            ExpandRGB24(src, dst, width);
    }
    mData = std::move(data);
    mWidth = width;
    mHeight = height;
    mDataSize = width * height * 4;
}

void TGLBitmap32::AlphaFromIntensity() {
    for (size_t i = 0; i + 4 <= size_t(mDataSize); i += 4)
        mData[i + 3] = static_cast<uint8_t>((mData[i] + mData[i + 1] + mData[i + 2]) / 3);
}

void TGLBitmap32::AlphaTransparentForValue(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    const uint8_t r = u & 0xFF, g = (u >> 8) & 0xFF, b = (u >> 16) & 0xFF;
    for (size_t i = 0; i + 4 <= size_t(mDataSize); i += 4) {
        bool match = mData[i] == r && mData[i + 1] == g && mData[i + 2] == b;
        mData[i + 3] = match ? 0 : 255;
    }
}

void TGLBitmap32::AlphaTransparentForColor(int32_t c) { AlphaTransparentForValue(c & 0x00FFFFFF); }

void TGLBitmap32::AlphaToValue(uint8_t x) {
    for (size_t i = 0; i + 4 <= size_t(mDataSize); i += 4) mData[i + 3] = x;
}

void TGLBitmap32::AlphaSqrt() {
    const uint8_t* table = SqrtByteTable();
    for (size_t i = 0; i + 4 <= size_t(mDataSize); i += 4)
        mData[i + 3] = table[(mData[i] + mData[i + 1] + mData[i + 2]) / 3];
}

void TGLBitmap32::RegisterAsTexture(GLenum target, TGLMinFilter minFilter, int32_t& uploadedWidth,
                                    int32_t& uploadedHeight, GLint internalFormat) {
    if (mDataSize <= 0) return;
    GLint w = NextPowerOfTwo(mWidth);
    GLint h = NextPowerOfTwo(mHeight);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Without an answer (no current context) the size is left alone and OpenGL's own error check
    // reports the failed upload.
    if (maxSize > 0) {
        w = std::min(w, maxSize);
        h = std::min(h, maxSize);
    }
    uploadedWidth = w;
    uploadedHeight = h;

    const void* pixels = mData.data();
    std::vector<uint8_t> scaled;  // freed on every way out, errors included
    if (w != mWidth || h != mHeight) {
        scaled.resize(size_t(w) * size_t(h) * 4);
        CheckGluResult("gluScaleImage",
                       gluScaleImage(GL_RGBA, mWidth, mHeight, GL_UNSIGNED_BYTE, mData.data(), w, h,
                                     GL_UNSIGNED_BYTE, scaled.data()));
        pixels = scaled.data();
    }

    if (minFilter == miNearest || minFilter == miLinear) {
        glTexImage2D(target, 0, internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else if (target == GL_TEXTURE_2D && GL_SGIS_generate_mipmap) {
        glTexParameteri(target, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        glTexImage2D(target, 0, internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else {
        CheckGluResult("gluBuild2DMipmaps", gluBuild2DMipmaps(target, internalFormat, w, h, GL_RGBA,
                                                              GL_UNSIGNED_BYTE, pixels));
    }
}

}  // namespace tovaro
