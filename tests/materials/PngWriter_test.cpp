// PNG encoding of bitmaps: the rows come out top first, alpha is kept or dropped as asked, and
// sizes the bitmap cannot supply or files that cannot be written are refused.
#include <gtest/gtest.h>

#include <tovaro/base/Exceptions.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/materials/PictureCodecs.h>

namespace tovaro {
namespace {

// A 4 x 2 bitmap: the bottom row (the bitmap's first) red, the top row blue, alpha 128 + x.
void FillTwoRows(TGLBitmap32& bitmap) {
    bitmap.SetBitmapWidth(4);
    bitmap.SetBitmapHeight(2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = bitmap.ScanLine(y) + x * 4;
            p[0] = y == 0 ? 255 : 0;
            p[1] = uint8_t(10 * x);
            p[2] = y == 1 ? 255 : 0;
            p[3] = uint8_t(128 + x);
        }
}

TEST(PngWriterTest, RowsComeOutTopFirstWithOrWithoutAlpha) {
    TGLBitmap32 bitmap;
    FillTwoRows(bitmap);
    const std::vector<uint8_t> rgb = EncodeBitmap32AsPng(bitmap, 3, 2);
    const TDecodedPicture plain = DecodePng("<memory>", rgb.data(), rgb.size());
    ASSERT_EQ(plain.width, 3);
    ASSERT_EQ(plain.height, 2);
    ASSERT_FALSE(plain.hasAlpha);
    const uint8_t* top = plain.pixels.get();
    EXPECT_EQ((std::vector<int>{top[0], top[1], top[2], top[6], top[7], top[8]}),
              (std::vector<int>{0, 0, 255, 0, 20, 255}));
    const uint8_t* bottom = top + plain.RowBytes();
    EXPECT_EQ((std::vector<int>{bottom[0], bottom[1], bottom[2]}), (std::vector<int>{255, 0, 0}));

    const std::vector<uint8_t> rgba = EncodeBitmap32AsPng(bitmap, 0, 0, true);
    const TDecodedPicture withAlpha = DecodePng("<memory>", rgba.data(), rgba.size());
    ASSERT_TRUE(withAlpha.hasAlpha);
    ASSERT_EQ(withAlpha.width, 4);
    EXPECT_EQ(withAlpha.pixels[3 * 4 + 3], 131);
}

TEST(PngWriterTest, SizesTheBitmapCannotSupplyAndUnwritableFilesAreRefused) {
    TGLBitmap32 bitmap;
    FillTwoRows(bitmap);
    EXPECT_THROW(EncodeBitmap32AsPng(TGLBitmap32()), ETexture);
    EXPECT_THROW(EncodeBitmap32AsPng(bitmap, 5, 2), ETexture);
    EXPECT_THROW(EncodeBitmap32AsPng(bitmap, 4, 3), ETexture);
    EXPECT_THROW(EncodeBitmap32AsPng(bitmap, -1, 2), ETexture);
    EXPECT_THROW(SaveBitmap32AsPng(bitmap, "/nonexistent-directory/frame.png"), EOSError);
}

}  // namespace
}  // namespace tovaro
