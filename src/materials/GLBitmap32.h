// TGLBitmap32: the 32-bit RGBA buffer that every texture upload goes through, and the row
// converters that fill it.
//
// A texture image creates a bitmap when its texture needs an upload, fills it from its picture,
// reworks its alpha channel, uploads it and frees it again; the image owns it meanwhile. The
// buffer holds width x height pixels of four bytes (red, green, blue, alpha), rows packed without
// padding, first row = bottom row of the picture (texture coordinate t = 0) unless
// FlipRowsOnAssign was set before filling. Widths set through SetBitmapWidth or filled from a
// picture are multiples of 4 pixels, so every row is aligned for an unpack alignment of 4.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Classes.h"

namespace tovaro {

class TPicture;

class TGLBitmap32 : public TPersistent {
    TOVARO_CLASS(TGLBitmap32)
public:
    TGLBitmap32();
    ~TGLBitmap32() override;

    // Sources: null (empties the bitmap), another TGLBitmap32 (copied; FlipRowsOnAssign stays
    // this bitmap's own), or a TPicture (converted, see GLBitmap32.cpp). Anything else raises
    // the assignment error.
    void Assign(const TPersistent* source) override;

    // w is rounded up to a multiple of 4. Existing bytes keep their offsets; new bytes are zero.
    // Negative sizes fail an assertion; sizes past 16384 a side or 64 M pixels raise ETexture.
    void SetBitmapWidth(int32_t w);
    void SetBitmapHeight(int32_t h);

    int32_t Width() const { return mWidth; }
    int32_t Height() const { return mHeight; }
    int32_t DataSize() const { return mDataSize; }
    bool IsEmpty() const { return mWidth == 0 || mHeight == 0; }
    // Null while the buffer is absent.
    uint8_t* Data() { return mData.empty() ? nullptr : mData.data(); }
    const uint8_t* Data() const { return mData.empty() ? nullptr : mData.data(); }
    uint8_t* ScanLine(int32_t row);

    bool FlipRowsOnAssign() const { return mFlipRowsOnAssign; }
    void SetFlipRowsOnAssign(bool flip) { mFlipRowsOnAssign = flip; }

    // Alpha operations over every pixel.
    void AlphaFromIntensity();
    // v holds red in bits 0..7, green in 8..15, blue in 16..23; the top byte is ignored.
    void AlphaTransparentForValue(int32_t v);
    // c is a colour value in the same layout (red in the low byte).
    void AlphaTransparentForColor(int32_t c);
    void AlphaToValue(uint8_t x);
    void AlphaSqrt();

private:
    void Resize();
    void AssignPicture(const TPicture& picture);

    std::vector<uint8_t> mData;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mDataSize = 0;
    bool mFlipRowsOnAssign = false;
};

// Row converters. count pixels; a count of 0 or less does nothing. None reads past the last
// source pixel.
// (blue, green, red) -> (red, green, blue, 255)
void ExpandBGR24(const uint8_t* src, uint8_t* dst, int32_t count);
// (red, green, blue) -> (red, green, blue, 255)
void ExpandRGB24(const uint8_t* src, uint8_t* dst, int32_t count);
// (blue, green, red, alpha) -> (red, green, blue, alpha)
void SwizzleBGRA32(const uint8_t* src, uint8_t* dst, int32_t count);

}  // namespace tovaro
