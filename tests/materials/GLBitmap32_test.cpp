/*
 * Checks a bitmap of four-byte RGBA pixels and the free row converters that turn other byte orders
 * into that layout. A bitmap gets its pixels either byte by byte through Fill or by assigning a
 * TPicture decoded from a PNG built in memory, and the tests then read the buffer back through
 * Data, DataSize and ScanLine. Whole buffers are compared with bytes worked out by hand, so row
 * order, width rounding and alpha are all pinned down. Each test builds its own bitmaps, so no
 * state passes between them.
 */
#include <tovaro/materials/GLBitmap32.h>

#include <gtest/gtest.h>

#include <tovaro/materials/Picture.h>
#include "PictureSamples.h"

namespace tovaro {
namespace {

using test::Bytes;

Bytes BufferOf(const TGLBitmap32& b) { return Bytes(b.Data(), b.Data() + b.DataSize()); }

// Fills pixels (RGBA, four bytes each) into a fresh bitmap of width x 1.
void Fill(TGLBitmap32& b, const Bytes& rgba) {
    b.SetBitmapHeight(1);
    b.SetBitmapWidth(int32_t(rgba.size() / 4));
    // Widths are rounded up to a multiple of four, so rgba must hold a multiple of four pixels. 16
    // bytes give width 4 and a DataSize of 16, while 12 bytes would ask for width 3, get 4, and
    // stop here before the copy. The ASSERT leaves just this helper; the calling test runs on.
    ASSERT_EQ(size_t(b.DataSize()), rgba.size());
    std::copy(rgba.begin(), rgba.end(), b.Data());
}

Bytes AlphasOf(const TGLBitmap32& b) {
    Bytes a;
    // Alpha is the fourth byte of a pixel, hence the start at 3 and the step of 4. An empty bitmap
    // has DataSize 0, so its null Data is not read.
    for (int32_t i = 3; i < b.DataSize(); i += 4) a.push_back(b.Data()[i]);
    return a;
}

TEST(GLBitmap32Converters, ConvertWholeRowsWithoutReadingPastTheSource) {
    using Converter = void (*)(const uint8_t*, uint8_t*, int32_t);
    struct Case {
        const char* name;
        Converter convert;
        Bytes src;
        Bytes expected;
    };
    const Case cases[] = {
        {"ExpandBGR24 one pixel", ExpandBGR24, {10, 20, 30}, {30, 20, 10, 255}},
        {"ExpandBGR24 three", ExpandBGR24, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255}},
        {"ExpandRGB24 three", ExpandRGB24, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}},
        {"SwizzleBGRA32 two", SwizzleBGRA32, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 4, 7, 6, 5, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly sized heap copies: an over-read or over-write shows under AddressSanitizer.
        auto src = std::make_unique<uint8_t[]>(c.src.size());
        std::copy(c.src.begin(), c.src.end(), src.get());
        auto dst = std::make_unique<uint8_t[]>(c.expected.size());
        // The count is in pixels and comes from the output, which has four bytes per pixel in
        // every case, whereas the source has three or four. Twelve expected bytes mean three
        // pixels, read from nine BGR bytes.
        c.convert(src.get(), dst.get(), int32_t(c.expected.size() / 4));
        EXPECT_EQ(Bytes(dst.get(), dst.get() + c.expected.size()), c.expected);

        // A count of zero or less must write nothing. The filler 42 differs from what the first
        // source pixel would leave here.
        uint8_t untouched[4] = {42, 42, 42, 42};
        for (int32_t count : {0, -1}) c.convert(src.get(), untouched, count);
        EXPECT_EQ(Bytes(untouched, untouched + 4), Bytes(4, 42));
    }
}

TEST(GLBitmap32, SizesRoundWidthsAndKeepByteOffsets) {
    TGLBitmap32 b;
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.Data(), nullptr);
    b.SetBitmapWidth(5);
    EXPECT_EQ(b.Width(), 8);
    EXPECT_TRUE(b.IsEmpty());  // no rows yet
    b.SetBitmapHeight(2);
    EXPECT_EQ(b.DataSize(), 8 * 2 * 4);
    // Five was rounded up to 8, so there are 8 * 2 * 4 = 64 bytes and the pattern 0 to 63 fits
    // without repeating a value.
    for (int i = 0; i < b.DataSize(); ++i) b.Data()[i] = uint8_t(i);
    const uint8_t* before = b.Data();
    // Asking for the width the bitmap already has must keep the buffer, so pointers into it stay
    // valid.
    b.SetBitmapWidth(8);
    EXPECT_EQ(b.Data(), before);
    b.SetBitmapWidth(12);
    EXPECT_EQ(b.DataSize(), 12 * 2 * 4);
    // Growing keeps bytes at their linear offset, not pixels at their position. Row 1 began at
    // byte 32 with width 8 and begins at byte 48 with width 12, so the old rows no longer line up.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(b.Data()[i], uint8_t(i)) << i;

    EXPECT_THROW(b.SetBitmapWidth(-1), EAssertionFailed);
    EXPECT_THROW(b.SetBitmapHeight(-5), EAssertionFailed);
    EXPECT_EQ(b.Width(), 12);
    EXPECT_EQ(b.Height(), 2);
    // Past the picture limits nothing is allocated and the size stays.
    EXPECT_THROW(b.SetBitmapWidth(20000), ETexture);
    // Rounding this value up to a multiple of four does not fit in an int32_t, yet the outcome has
    // to be the same exception as for 20000.
    EXPECT_THROW(b.SetBitmapWidth(INT32_MAX), ETexture);
    b.SetBitmapWidth(16384);
    // The width 16384 is accepted with two rows, but 4097 rows would make 67,125,248 pixels, one
    // row more than 2^26.
    EXPECT_THROW(b.SetBitmapHeight(4097), ETexture);
    EXPECT_EQ(b.Height(), 2);
    // Zero is a valid size, unlike a negative one, and empties the bitmap although the width stays
    // set.
    b.SetBitmapHeight(0);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.DataSize(), 0);
}

TEST(GLBitmap32, AlphaOperationsOnHandComputedPixels) {
    struct Case {
        const char* name;
        void (*apply)(TGLBitmap32&);
        // Every case has four pixels, the width Fill can store without rounding.
        Bytes pixels;
        Bytes alphas;
    };
    // Intensity is the mean of the three colours, rounded down: (255 + 255 + 254) / 3 gives 254
    // and (1 + 1 + 0) / 3 gives 0. The square root case maps 64 to the root of 64 * 255, about
    // 127.7, stored as 127, and 1 to 15. In a colour value red is the low byte, so 0x7F302010
    // matches the bytes 0x10, 0x20, 0x30; its top byte is ignored, as is the alpha a pixel had
    // before.
    const Case cases[] = {
        {"from intensity", [](TGLBitmap32& b) { b.AlphaFromIntensity(); },
         {255, 255, 254, 9, 1, 1, 0, 9, 30, 60, 90, 9, 0, 0, 0, 9}, {254, 0, 60, 0}},
        {"sqrt", [](TGLBitmap32& b) { b.AlphaSqrt(); },
         {64, 64, 64, 9, 1, 1, 1, 9, 255, 255, 255, 9, 0, 0, 0, 9}, {127, 15, 255, 0}},
        {"transparent black", [](TGLBitmap32& b) { b.AlphaTransparentForColor(0); },
         {0, 0, 0, 200, 0, 0, 1, 0, 1, 0, 0, 17, 0, 0, 0, 0}, {0, 255, 255, 0}},
        {"transparent for value", [](TGLBitmap32& b) { b.AlphaTransparentForValue(0x7F302010); },
         {0x10, 0x20, 0x30, 255, 0x30, 0x20, 0x10, 0, 0x10, 0x20, 0x31, 0, 0x10, 0x20, 0x30, 1}, {0, 255, 255, 0}},
        {"transparent for colour", [](TGLBitmap32& b) { b.AlphaTransparentForColor(0x0000FF); },
         {255, 0, 0, 9, 0, 0, 255, 9, 255, 0, 0, 0, 255, 1, 0, 0}, {0, 255, 0, 255}},
        {"to value", [](TGLBitmap32& b) { b.AlphaToValue(77); },
         {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 1, 1, 1, 1}, {77, 77, 77, 77}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLBitmap32 b;
        Fill(b, c.pixels);
        c.apply(b);
        EXPECT_EQ(AlphasOf(b), c.alphas);
        // Colour bytes are never touched.
        for (size_t i = 0; i < c.pixels.size(); ++i)
            if (i % 4 != 3) {
                EXPECT_EQ(b.Data()[i], c.pixels[i]);
            }
        // A bitmap without pixels has no buffer, so each operation must accept that and leave the
        // size at zero.
        TGLBitmap32 empty;
        c.apply(empty);
        EXPECT_EQ(empty.DataSize(), 0);
    }
}

// Sends the pixels through the real PNG loader. They are given from the top row down, with three
// bytes each, or four when alpha is true.
std::unique_ptr<TPicture> PictureOf(uint32_t w, uint32_t h, const Bytes& pixels, bool alpha = false) {
    auto p = std::make_unique<TPicture>();
    Bytes png = test::MakeRgbPng(w, h, pixels, alpha);
    p->LoadFromMemory(png.data(), png.size());
    return p;
}

TEST(GLBitmap32, AssignFromPictureIsBottomUpUnlessFlipped) {
    // 4 x 2: top row pixels 1..4, bottom row 5..8, colour (n, 10n, 100 + n).
    Bytes pixels;
    for (int n = 1; n <= 8; ++n) pixels.insert(pixels.end(), {uint8_t(n), uint8_t(10 * n), uint8_t(100 + n)});
    auto picture = PictureOf(4, 2, pixels);
    Bytes top, bottom;
    for (int n = 1; n <= 4; ++n) top.insert(top.end(), {uint8_t(n), uint8_t(10 * n), uint8_t(100 + n), 255});
    for (int n = 5; n <= 8; ++n) bottom.insert(bottom.end(), {uint8_t(n), uint8_t(10 * n), uint8_t(100 + n), 255});

    TGLBitmap32 b;
    b.Assign(picture.get());
    ASSERT_EQ(b.Width(), 4);
    ASSERT_EQ(b.Height(), 2);
    // Buffer row 0 is the lowest picture row, so the expected bytes start with pixels 5 to 8.
    Bytes bottomUp = bottom;
    bottomUp.insert(bottomUp.end(), top.begin(), top.end());
    EXPECT_EQ(BufferOf(b), bottomUp);

    TGLBitmap32 flipped;
    // The flag takes effect while Assign writes the rows, so it has to be set first.
    flipped.SetFlipRowsOnAssign(true);
    flipped.Assign(picture.get());
    Bytes topDown = top;
    topDown.insert(topDown.end(), bottom.begin(), bottom.end());
    EXPECT_EQ(BufferOf(flipped), topDown);

    // The flag is the bitmap's own: copying a bitmap neither takes nor changes it.
    TGLBitmap32 copy;
    copy.Assign(&flipped);
    EXPECT_FALSE(copy.FlipRowsOnAssign());
    EXPECT_EQ(BufferOf(copy), topDown);
    EXPECT_NE(copy.Data(), flipped.Data());
}

TEST(GLBitmap32, OddWidthsStretchToAMultipleOfFourKeepingAlpha) {
    // 3 x 2 RGB: buffer columns 0..3 sample picture columns 0, 0, 1, 2.
    Bytes pixels = {10, 0, 0, 20, 0, 0, 30, 0, 0,   //
                    40, 0, 0, 50, 0, 0, 60, 0, 0};
    auto rgb = PictureOf(3, 2, pixels);
    TGLBitmap32 b;
    b.Assign(rgb.get());
    ASSERT_EQ(b.Width(), 4);
    ASSERT_EQ(b.Height(), 2);
    // With 3 source columns stretched to 4, buffer column i reads column i * 3 / 4 rounded down.
    // The lower picture row comes first, so the buffer starts with 40, 40, 50, 60.
    EXPECT_EQ(BufferOf(b), (Bytes{40, 0, 0, 255, 40, 0, 0, 255, 50, 0, 0, 255, 60, 0, 0, 255,  //
                                  10, 0, 0, 255, 10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255}));

    // A single pixel fills all four columns, the height stays 1 and the alpha of 44 is kept, where
    // RGB pictures get 255. The bitmap still holds the 4 x 2 image, so this also covers assigning
    // over old content.
    auto rgba = PictureOf(1, 1, {1, 2, 3, 44}, true);
    b.Assign(rgba.get());
    EXPECT_EQ(BufferOf(b), (Bytes{1, 2, 3, 44, 1, 2, 3, 44, 1, 2, 3, 44, 1, 2, 3, 44}));
}

TEST(GLBitmap32, AssignNothingEmptiesAndCanBeFilledAgain) {
    Bytes pixels(100 * 60 * 3);
    // The value wraps at 256, and because 7 is odd, 256 neighbouring bytes all differ, so a
    // shifted row or column shows up.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    auto picture = PictureOf(100, 60, pixels);
    TGLBitmap32 b;
    b.Assign(picture.get());
    ASSERT_EQ(b.Width(), 100);  // already a multiple of 4: filled directly
    ASSERT_EQ(b.Height(), 60);
    // Picture pixel (x 17, row 5 from the top) sits in buffer row 54.
    const uint8_t* px = b.ScanLine(54) + 17 * 4;
    // Row 5 of 60 counted from the top is row 59 - 5 = 54 from the bottom. The source offset is
    // (500 + 17) * 3 = 1551.
    size_t at = (5 * 100 + 17) * 3;
    EXPECT_EQ(Bytes(px, px + 4), (Bytes{pixels[at], pixels[at + 1], pixels[at + 2], 255}));

    b.Assign(nullptr);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.DataSize(), 0);
    EXPECT_EQ(b.Data(), nullptr);
    b.Assign(picture.get());
    EXPECT_EQ(b.DataSize(), 100 * 60 * 4);

    // A picture that was never loaded counts as no picture: the bitmap is emptied and nothing is
    // thrown.
    TPicture empty;
    b.Assign(&empty);
    EXPECT_TRUE(b.IsEmpty());
    TPersistent stranger;
    EXPECT_THROW(b.Assign(&stranger), EConvertError);
}

}  // namespace
}  // namespace tovaro
