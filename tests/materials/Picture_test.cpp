/*
 * Checks that TPicture decodes PNG, BMP and JPEG data correctly and refuses damaged data without
 * losing what it already holds. The encoded inputs are built in memory by the test helpers, and
 * the decoded pixels are compared with byte tables written out by hand. Two tables drive the main
 * tests: lossless files with exact expected pixels, and bad files with a part of the expected
 * error message. The other tests follow one picture through change events, assignment, stored data
 * and disk files. The disk tests share a fixture that gives a test its own temporary folder.
 */
#include <tovaro/materials/Picture.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "PictureSamples.h"

namespace tovaro {
namespace {

using test::Bytes;

// The decoded pixels of a picture, top row first.
Bytes PixelsOf(const TPicture& p) {
    // Reads the pixels as one block, so row padding inside RowBytes() would show up as a mismatch.
    // A 2 x 2 picture without alpha must give 2 * 6 = 12 bytes. The cast makes the multiplication
    // run in size_t.
    return Bytes(p.Pixels(), p.Pixels() + p.RowBytes() * size_t(p.Height()));
}

// The caller has to keep the returned owner alive while it uses a reference to the picture. Bytes
// may be a temporary: several tests read the picture after the encoded input is gone. An exception
// from the load passes through and fails the test.
std::unique_ptr<TPicture> Decoded(const Bytes& bytes) {
    auto p = std::make_unique<TPicture>();
    p->LoadFromMemory(bytes.data(), bytes.size());
    return p;
}

// Catches the ETexture of a load and returns its message; fails the test when nothing is raised.
std::string LoadError(const Bytes& bytes, const std::string& name = "<memory>") {
    // Declared outside the try block so that the handler can still inspect it after the throw.
    TPicture p;
    try {
        p.LoadFromMemory(bytes.data(), bytes.size(), name);
    } catch (const ETexture& e) {
        // The picture was new, so a failed load must leave it empty, with no half-decoded size or
        // pixels.
        EXPECT_TRUE(p.IsEmpty());
        return e.what();
    }
    ADD_FAILURE() << "no ETexture for " << name;
    return {};
}

// One encoded file and what it must decode to. The pixels are packed without row padding: four
// bytes per pixel when alpha is true, otherwise three.
struct DecodeCase {
    const char* name;
    Bytes encoded;
    int32_t width, height;
    bool alpha;
    Bytes pixels;  // top row first
};

// The rows are given as raw PNG row bytes, so samples under 8 bits are already packed and 16-bit
// samples take two bytes, high byte first. Palette, transparency and interlacing keep their
// defaults until the caller sets them.
test::PngSpec Png(uint32_t w, uint32_t h, int colorType, int depth, std::vector<Bytes> rows) {
    test::PngSpec s;
    s.width = w;
    s.height = h;
    s.colorType = colorType;
    s.bitDepth = depth;
    s.rows = std::move(rows);
    return s;
}

// Holds formats whose pixels survive encoding exactly, so the results can be compared byte for
// byte. JPEG is lossy and is tested separately with a tolerance.
std::vector<DecodeCase> LosslessCases() {
    std::vector<DecodeCase> cases;
    cases.push_back({"png rgb", test::MakePng(Png(2, 2, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}})),
                     2, 2, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
    // The first pixel has alpha 0 but must keep its colour 1, 2, 3: colour is neither multiplied
    // by alpha nor cleared.
    cases.push_back({"png rgba", test::MakePng(Png(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{1, 2, 3, 0, 5, 6, 7, 200}})),
                     2, 1, true, {1, 2, 3, 0, 5, 6, 7, 200}});
    cases.push_back({"png grey", test::MakePng(Png(3, 1, PNG_COLOR_TYPE_GRAY, 8, {{0, 128, 255}})),
                     3, 1, false, {0, 0, 0, 128, 128, 128, 255, 255, 255}});
    // The top three bits 1, 0, 1 are the pixels and the other five are padding. A 1-bit sample
    // must be stretched to the full range, so 1 becomes 255.
    cases.push_back({"png grey 1-bit", test::MakePng(Png(3, 1, PNG_COLOR_TYPE_GRAY, 1, {{0b10100000}})),
                     3, 1, false, {255, 255, 255, 0, 0, 0, 255, 255, 255}});
    cases.push_back({"png grey alpha", test::MakePng(Png(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{90, 30}})),
                     1, 1, true, {90, 90, 90, 30}});
    // 0xABAB is 0xAB whether the 16-bit sample is chopped or scaled.
    cases.push_back({"png rgb 16-bit", test::MakePng(Png(1, 1, PNG_COLOR_TYPE_RGB, 16, {{0xAB, 0xAB, 0, 0, 0xFF, 0xFF}})),
                     1, 1, false, {0xAB, 0, 0xFF}});
    {
        auto s = Png(3, 1, PNG_COLOR_TYPE_PALETTE, 2, {{0b00011000}});  // indices 0, 1, 2
        s.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
        s.transparency = {255, 0};  // entry 1 transparent, entry 2 has no tRNS value: opaque
        cases.push_back({"png palette tRNS", test::MakePng(s), 3, 1, true,
                         {10, 20, 30, 255, 40, 50, 60, 0, 70, 80, 90, 255}});
    }
    {
        auto s = Png(3, 3, PNG_COLOR_TYPE_RGB, 8, {});
        Bytes all;
        // The largest value is 26 * 9 = 234, so nothing wraps and the 27 bytes all differ. A pixel
        // put in the wrong place by the interlace passes therefore cannot go unnoticed.
        for (int i = 0; i < 27; ++i) all.push_back(uint8_t(i * 9));
        for (int y = 0; y < 3; ++y) s.rows.emplace_back(all.begin() + 9 * y, all.begin() + 9 * y + 9);
        s.interlaced = true;
        cases.push_back({"png interlaced", test::MakePng(s), 3, 3, false, all});
    }
    {
        // Bottom-up 24-bit, width 2: rows padded from 6 to 8 bytes. File rows: bottom first.
        test::BmpSpec s;
        s.width = 2;
        s.height = 2;
        // BMP stores blue, green, red, so 3, 2, 1 must come out as 1, 2, 3. The first row listed
        // here is the bottom one and ends up last in the expected pixels.
        s.rows = {{3, 2, 1, 6, 5, 4}, {9, 8, 7, 12, 11, 10}};
        cases.push_back({"bmp 24 bottom-up", test::MakeBmp(s), 2, 2, false,
                         {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}});
        // A negative height marks the rows as stored top first, so the same file rows now come out
        // in the order listed.
        s.height = -2;
        cases.push_back({"bmp 24 top-down", test::MakeBmp(s), 2, 2, false,
                         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
        // The 12-byte header has unsigned 16-bit sizes and cannot express a top-down image, so the
        // height goes back to 2.
        s.headerSize = 12;
        s.height = 2;
        cases.push_back({"bmp 24 core header", test::MakeBmp(s), 2, 2, false,
                         {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}});
    }
    {
        test::BmpSpec s;
        s.width = 2;
        s.bitCount = 32;
        // The fourth byte is 0 in both pixels. Read as alpha it would make the whole image
        // invisible, so it must count as unused and the result has three channels.
        s.rows = {{3, 2, 1, 0, 6, 5, 4, 0}};
        cases.push_back({"bmp 32 zero alpha is opaque", test::MakeBmp(s), 2, 1, false, {1, 2, 3, 4, 5, 6}});
        // One non-zero fourth byte is enough to make the channel real alpha. The 0 in the second
        // pixel then means transparent and must be kept.
        s.rows = {{3, 2, 1, 128, 6, 5, 4, 0}};
        cases.push_back({"bmp 32 alpha", test::MakeBmp(s), 2, 1, true, {1, 2, 3, 128, 4, 5, 6, 0}});
        // Masks with alpha in the low byte: pixel 0x11223344 read as R=11 G=22 B=33 A=44.
        s.compression = 3;
        s.headerSize = 56;
        // Four little-endian 32-bit masks in the order red, green, blue, alpha: 0xFF000000,
        // 0x00FF0000, 0x0000FF00, 0x000000FF.
        s.masks = {0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
        s.width = 1;
        s.rows = {{0x44, 0x33, 0x22, 0x11}};
        cases.push_back({"bmp 32 bitfields", test::MakeBmp(s), 1, 1, true, {0x11, 0x22, 0x33, 0x44}});
    }
    {
        // 16-bit 5-5-5: red 31 -> 255, green 16 -> 132 (16 * 255 / 31 rounded), blue 0.
        test::BmpSpec s;
        s.bitCount = 16;
        uint16_t v = (31 << 10) | (16 << 5);
        // BMP pixels are little-endian, so v = 0x7E00 is written as 0x00, 0x7E.
        s.rows = {{uint8_t(v), uint8_t(v >> 8)}};
        cases.push_back({"bmp 16", test::MakeBmp(s), 1, 1, false, {255, 132, 0}});
    }
    {
        test::BmpSpec s;
        s.width = 3;
        s.height = 1;
        s.bitCount = 8;
        s.colorsUsed = 2;
        // Two entries of blue, green, red and an unused byte: index 0 is 10, 20, 30 and index 1 is
        // 40, 50, 60. The 4-bit and 1-bit cases below reuse them with the same indices 1, 0, 1.
        s.palette = {30, 20, 10, 0, 60, 50, 40, 0};
        s.rows = {{1, 0, 1}};
        cases.push_back({"bmp 8 palette", test::MakeBmp(s), 3, 1, false, {40, 50, 60, 10, 20, 30, 40, 50, 60}});
        s.bitCount = 4;
        // Two pixels per byte, high half first: 1, 0, then 1 and a padding 0 that must not become
        // a fourth pixel.
        s.rows = {{0x10, 0x10}};
        cases.push_back({"bmp 4 palette", test::MakeBmp(s), 3, 1, false, {40, 50, 60, 10, 20, 30, 40, 50, 60}});
        s.bitCount = 1;
        s.rows = {{0b10100000}};
        cases.push_back({"bmp 1 palette", test::MakeBmp(s), 3, 1, false, {40, 50, 60, 10, 20, 30, 40, 50, 60}});
    }
    return cases;
}

TEST(Picture, DecodesEachFormatAndLayoutTopRowFirst) {
    for (const DecodeCase& c : LosslessCases()) {
        SCOPED_TRACE(c.name);
        auto pOwner = Decoded(c.encoded);
        TPicture& p = *pOwner;
        // Size and alpha are asserted first because the byte comparison means little when they are
        // wrong. A failed assertion ends the whole loop, and the trace names the case it stopped
        // at.
        ASSERT_EQ(p.Width(), c.width);
        ASSERT_EQ(p.Height(), c.height);
        ASSERT_EQ(p.HasAlpha(), c.alpha);
        EXPECT_EQ(PixelsOf(p), c.pixels);
    }
}

test::JpegSpec TwoBandJpeg(bool progressive) {
    // Top half red, bottom half blue; the band edge falls on a block edge.
    test::JpegSpec s;
    s.progressive = progressive;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) s.pixels.insert(s.pixels.end(), {uint8_t(y < 8 ? 255 : 0), 0, uint8_t(y < 8 ? 0 : 255)});
    return s;
}

void ExpectNear(const uint8_t* px, std::initializer_list<int> expected, int tolerance = 4) {
    int i = 0;
    // The index has already moved on when the message is built, hence i - 1 for the channel just
    // compared.
    for (int e : expected) EXPECT_NEAR(px[i++], e, tolerance) << "channel " << i - 1;
}

TEST(Picture, DecodesJpegBaselineProgressiveGreyAndCmyk) {
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        auto pOwner = Decoded(test::MakeJpeg(TwoBandJpeg(progressive)));
        TPicture& p = *pOwner;
        ASSERT_EQ(p.Width(), 16);
        ASSERT_EQ(p.Height(), 16);
        EXPECT_FALSE(p.HasAlpha());
        ExpectNear(p.ScanLine(0), {255, 0, 0});
        // The last pixel of the last row, 45 bytes into it. With the first pixel of row 0 it shows
        // that the image is neither flipped nor cut short.
        ExpectNear(p.ScanLine(15) + 3 * 15, {0, 0, 255});
        EXPECT_EQ(p.Format(), pfJPEG);
    }
    test::JpegSpec grey;
    grey.components = 1;
    grey.colorSpace = JCS_GRAYSCALE;
    grey.pixels.assign(16 * 16, 77);
    auto gOwner = Decoded(test::MakeJpeg(grey));
        TPicture& g = *gOwner;
    ExpectNear(g.ScanLine(5) + 3 * 5, {77, 77, 77}, 1);

    // Adobe CMYK is stored inverted (255 = no ink): full magenta and yellow ink is red.
    test::JpegSpec cmyk;
    cmyk.components = 4;
    cmyk.colorSpace = JCS_CMYK;
    for (int i = 0; i < 16 * 16; ++i) cmyk.pixels.insert(cmyk.pixels.end(), {255, 0, 0, 255});
    auto cOwner = Decoded(test::MakeJpeg(cmyk));
        TPicture& c = *cOwner;
    ExpectNear(c.ScanLine(8) + 3 * 8, {255, 0, 0});
}

// Blue, green, red 3, 2, 1, so the pixel decodes to 1, 2, 3. The remaining fields are the defaults
// of BmpSpec.
Bytes OnePixelBmp() {
    test::BmpSpec s;
    s.rows = {{3, 2, 1}};
    return test::MakeBmp(s);
}

// A copy of bytes cut to length n.
Bytes Cut(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + std::min(n, b.size())); }

// Takes its own copy, so one good file can serve many cases. An offset past the end throws from
// at() instead of writing outside the buffer.
Bytes Patched(Bytes b, size_t at, std::initializer_list<uint8_t> values) {
    for (uint8_t v : values) b.at(at++) = v;
    return b;
}

// Finds the frame header marker, baseline (C0) or progressive (C2). From its position the height
// is at +5 and the width at +7, both two bytes with the high byte first.
size_t FindSof(const Bytes& jpeg) {
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) return i;
    return 0;
}

// An empty cause accepts any message, because searching for an empty string always succeeds.
struct BadCase {
    std::string name;
    Bytes bytes;
    std::string cause;  // part of the message
};

// Starts from one valid file per format and damages it in one place per case, so that a refusal
// can be traced to that change.
std::vector<BadCase> BadInputs() {
    Bytes png = test::MakeRgbPng(4, 4, Bytes(48, 90));
    test::JpegSpec js = TwoBandJpeg(false);
    Bytes jpeg = test::MakeJpeg(js);
    test::BmpSpec bs;
    bs.width = 4;  // 12-byte rows: no padding, so cutting the last byte cuts pixel data
    bs.height = 2;
    bs.rows = {Bytes(12, 1), Bytes(12, 2)};
    Bytes bmp = test::MakeBmp(bs);
    size_t sof = FindSof(jpeg);

    std::vector<BadCase> cases;
    cases.push_back({"empty", {}, "empty"});
    // 1 and 7 end inside the signature and 8 right after it. 33 is the signature plus the complete
    // 25-byte IHDR chunk, and size - 1 loses the last byte of the file.
    for (size_t n : {size_t(1), size_t(7), size_t(8), size_t(20), size_t(33), png.size() / 2, png.size() - 1})
        cases.push_back({"png cut at " + std::to_string(n), Cut(png, n), ""});
    // 2 leaves just the start marker, sof + 5 stops right before the height, and size - 2 drops
    // the end marker.
    for (size_t n : {size_t(2), size_t(3), size_t(20), sof + 5, jpeg.size() / 2, jpeg.size() - 2})
        cases.push_back({"jpeg cut at " + std::to_string(n), Cut(jpeg, n), ""});
    // 14 leaves the file header alone, 54 = 14 + 40 leaves both headers without pixels, and size -
    // 1 lacks one pixel byte.
    for (size_t n : {size_t(2), size_t(10), size_t(14), size_t(30), size_t(54), bmp.size() - 1})
        cases.push_back({"bmp cut at " + std::to_string(n), Cut(bmp, n), "BMP"});

    cases.push_back({"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "Unsupported picture format"});
    cases.push_back({"tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0}, "Unsupported picture format"});
    cases.push_back({"png wrong magic", Patched(png, 3, {'X'}), "Unsupported picture format"});
    // Offset 29 = 8 + 4 + 4 + 13 is the checksum of IHDR, so the header fields themselves stay
    // readable.
    cases.push_back({"png bad crc", Patched(png, 29, {0x00, 0x00}), "PNG"});
    cases.push_back({"png garbage idat", Patched(png, 41, {1, 2, 3, 4, 5, 6}), "PNG"});
    cases.push_back({"png 0 x 4", test::PngHeaderOnly(0, 4), "PNG"});
    cases.push_back({"png 100000 x 100000", test::PngHeaderOnly(100000, 100000), "limit"});
    // Each side is within the limit, but 16384 * 16384 = 268435456 pixels exceeds the limit on the
    // total.
    cases.push_back({"png 16384 x 16384", test::PngHeaderOnly(16384, 16384), "67108864 pixels"});
    // 16384 * 4096 is exactly 67108864, so the size itself is allowed. The refusal must come from
    // comparing the claimed size with the few bytes present.
    cases.push_back({"png 16384 x 4096 in 60 bytes", test::PngHeaderOnly(16384, 4096, 1, 0), "too short"});
    cases.push_back({"jpeg 0 wide", Patched(jpeg, sof + 7, {0, 0}), "JPEG"});
    cases.push_back({"jpeg 20000 x 20000", Patched(jpeg, sof + 5, {0x4E, 0x20, 0x4E, 0x20}), "16384 pixels a side"});
    // 0x3E80 is 16000, under the side limit, but the product of 256000000 pixels is over the
    // total.
    cases.push_back({"jpeg 16000 x 16000", Patched(jpeg, sof + 5, {0x3E, 0x80, 0x3E, 0x80}), "67108864 pixels"});
    // Puts a restart marker and an end marker into the compressed data, so the image ends before
    // its last rows. That has to be an error and not a partly filled picture.
    cases.push_back({"jpeg markers inside the entropy data", Patched(jpeg, jpeg.size() - 40, {0xFF, 0xD0, 0xFF, 0xD9}), "JPEG"});

    // BMP header fields, at their offsets in a 40-byte-header file.
    cases.push_back({"bmp wrong magic", Patched(bmp, 1, {'X'}), "Unsupported picture format"});
    cases.push_back({"bmp zero width", Patched(bmp, 18, {0, 0, 0, 0}), "invalid image size"});
    cases.push_back({"bmp zero height", Patched(bmp, 22, {0, 0, 0, 0}), "invalid image size"});
    cases.push_back({"bmp negative width", Patched(bmp, 18, {0xFF, 0xFF, 0xFF, 0xFF}), "invalid image size"});
    // INT32_MIN has no positive counterpart in 32 bits, so the row count cannot be found by plain
    // negation. The limit message is expected here.
    cases.push_back({"bmp height INT32_MIN", Patched(bmp, 22, {0, 0, 0, 0x80}), "limit"});
    cases.push_back({"bmp 20000 wide", Patched(bmp, 18, {0x20, 0x4E, 0, 0}), "16384 pixels a side"});
    // The width becomes 256, which needs 768 bytes per row where the file has 12.
    cases.push_back({"bmp width lies", Patched(bmp, 18, {0x00, 0x01, 0, 0}), "pixel data is truncated"});
    cases.push_back({"bmp pixel offset past the end", Patched(bmp, 10, {0xFF, 0xFF, 0, 0}), "truncated"});
    // The headers take 54 bytes, so pixels at offset 20 would overlap them.
    cases.push_back({"bmp pixel offset inside header", Patched(bmp, 10, {20, 0, 0, 0}), "inside the header"});
    cases.push_back({"bmp header size 39", Patched(bmp, 14, {39}), "header size"});
    cases.push_back({"bmp header size 4000", Patched(bmp, 14, {0xA0, 0x0F}), "header size"});
    cases.push_back({"bmp 0 planes", Patched(bmp, 26, {0}), "plane"});
    cases.push_back({"bmp 7 bits", Patched(bmp, 28, {7}), "bit depth"});
    cases.push_back({"bmp rle8", Patched(bmp, 30, {1}), "RLE"});
    cases.push_back({"bmp compression 9", Patched(bmp, 30, {9}), "compression"});
    {
        test::BmpSpec s;
        s.bitCount = 8;
        s.colorsUsed = 2;
        s.palette = Bytes(8, 0);
        // Index 5 in a palette of two entries.
        s.rows = {{5}};
        cases.push_back({"bmp palette index out of range", test::MakeBmp(s), "palette index"});
        // An 8-bit image can address at most 256 entries.
        s.colorsUsed = 300;
        cases.push_back({"bmp palette too large", test::MakeBmp(s), "palette"});
        s.colorsUsed = 200;  // claims 800 palette bytes that are not there
        cases.push_back({"bmp palette truncated", test::MakeBmp(s), "palette is truncated"});
        test::BmpSpec m;
        m.bitCount = 32;
        m.compression = 3;
        // The red mask is 0x00000F0F: bits 0 to 3 and 8 to 11 with a gap between them, which does
        // not describe one channel value.
        m.masks = {0x0F, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        m.rows = {Bytes(4, 0)};
        cases.push_back({"bmp mask with a hole", test::MakeBmp(m), "contiguous"});
    }
    return cases;
}

TEST(Picture, BadInputRaisesETextureNamingTheSourceAndCause) {
    for (const BadCase& c : BadInputs()) {
        SCOPED_TRACE(c.name);
        std::string message = LoadError(c.bytes, "bad/" + c.name);
        // The source name must appear in quotes, exactly as it was passed to the load.
        EXPECT_NE(message.find("\"bad/" + c.name + "\""), std::string::npos) << message;
        EXPECT_NE(message.find(c.cause), std::string::npos) << message;
    }
}

TEST(Picture, FailedLoadKeepsThePreviousPictureAndSignalsOnlyChanges) {
    struct Counter {
        int count = 0;
        TObject* sender = nullptr;
        void OnChange(TObject* s) { ++count; sender = s; }
    } counter;
    // Declared after the counter and so destroyed before it, which keeps the bound pointer valid
    // for the picture's whole life.
    TPicture p;
    p.SetOnChange(TNotifyEvent::Bind<&Counter::OnChange>(&counter));
    Bytes png = test::MakeRgbPng(1, 1, {9, 8, 7});
    p.LoadFromMemory(png.data(), png.size());
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(counter.sender, &p);

    Bytes broken = Cut(png, png.size() / 2);
    EXPECT_THROW(p.LoadFromMemory(broken.data(), broken.size()), ETexture);
    // The failed load changed nothing, so no event may be sent.
    EXPECT_EQ(counter.count, 1);
    ASSERT_EQ(p.Width(), 1);
    EXPECT_EQ(PixelsOf(p), (Bytes{9, 8, 7}));

    p.Clear();
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_EQ(p.Pixels(), nullptr);
    EXPECT_EQ(counter.count, 2);
    p.Clear();  // already empty: no change to report
    EXPECT_EQ(counter.count, 2);
}

TEST(Picture, AssignCopiesAndNullEmpties) {
    Bytes png = test::MakeRgbPng(2, 1, {1, 2, 3, 4, 5, 6, 7, 8}, true);
    auto aOwner = Decoded(png);
        TPicture& a = *aOwner;
    TPicture b;
    b.Assign(&a);
    // Emptying the source shows that b does not depend on a once assigned.
    a.Clear();
    ASSERT_EQ(b.Width(), 2);
    EXPECT_TRUE(b.HasAlpha());
    EXPECT_EQ(PixelsOf(b), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(b.EncodedData(), png);
    b.Assign(nullptr);
    EXPECT_TRUE(b.IsEmpty());
    TPersistent other;
    // An object of an unrelated class is a conversion error and not a picture error, hence the
    // different exception type.
    EXPECT_THROW(b.Assign(&other), EConvertError);
}

TEST(Picture, StoredDataRoundTripsTheEncodedBytes) {
    Bytes bmp = OnePixelBmp();
    for (const Bytes& file : {test::MakeRgbPng(1, 1, {1, 2, 3}), bmp, test::MakeJpeg(TwoBandJpeg(false))}) {
        auto pOwner = Decoded(file);
        TPicture& p = *pOwner;
        Bytes stored;
        p.WriteData(stored);
        TPicture q;
        q.ReadData(stored.data(), stored.size());
        // The original file bytes must come back unchanged. Encoding the pixels again would not
        // guarantee that, least of all for JPEG.
        EXPECT_EQ(q.EncodedData(), file);
        EXPECT_EQ(q.Format(), p.Format());
        EXPECT_EQ(PixelsOf(q), PixelsOf(p));
    }
    TPicture empty;
    Bytes stored;
    empty.WriteData(stored);
    // An empty picture is stored as a single 0, the length of an empty format tag.
    EXPECT_EQ(stored, Bytes{0});
    auto qOwner = Decoded(bmp);
        TPicture& q = *qOwner;
    // q held a picture before, so reading the empty form has to clear it and not merely leave it
    // alone.
    q.ReadData(stored.data(), stored.size());
    EXPECT_TRUE(q.IsEmpty());
}

TEST(Picture, BadStoredDataRaisesETexture) {
    Bytes bmp = OnePixelBmp();
    Bytes good;
    Decoded(bmp)->WriteData(good);
    // The stored form is a length byte, the tag at 1 to 3, then the byte count starting at 4. The
    // edits below rely on these offsets.
    ASSERT_EQ(good[0], 3);  // "BMP"
    Bytes longer = good;
    longer.push_back(0);
    Bytes tagged = good;
    tagged[1] = 'X';
    Bytes lying = good;
    lying[4] = 0xFF;  // byte count
    Bytes notPng = good;
    // The tag is now a known one, but the bytes behind it are still a BMP, so the tag has to be
    // checked against the content.
    notPng[0] = 3;
    notPng[1] = 'P', notPng[2] = 'N', notPng[3] = 'G';
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},           {"truncated", Cut(good, 6)},    {"trailing bytes", longer},
        {"unknown tag", tagged}, {"lying count", lying},          {"tag mismatch", notPng},
        {"empty with bytes after", {0, 1}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        TPicture p;
        EXPECT_THROW(p.ReadData(bytes.data(), bytes.size()), ETexture);
    }
}

class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of each
        // other's folders.
        mDir = std::filesystem::temp_directory_path() /
               ("tovaro_picture_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(mDir);
    }
    // Also runs after a failed assertion, so the folder does not stay behind.
    void TearDown() override { std::filesystem::remove_all(mDir); }
    std::filesystem::path mDir;
};

TEST_F(PictureFiles, SaveThenLoadGivesTheSameFileAndShellCharactersAreJustName) {
    Bytes png = test::MakeRgbPng(1, 2, {1, 2, 3, 4, 5, 6});
    auto pOwner = Decoded(png);
        TPicture& p = *pOwner;
    std::string name = (mDir / "a b;$(touch x)*.png").string();
    p.SaveToFile(name);
    std::ifstream in(name, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    Bytes onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Saving writes the encoded bytes as they were loaded, without encoding the pixels again.
    EXPECT_EQ(onDisk, png);
    EXPECT_FALSE(std::filesystem::exists(mDir / "x"));

    TPicture q;
    q.LoadFromFile(name);
    EXPECT_EQ(PixelsOf(q), (Bytes{1, 2, 3, 4, 5, 6}));
    // An empty picture has no encoded bytes to write, so saving it is an error.
    EXPECT_THROW(TPicture().SaveToFile((mDir / "empty.png").string()), ETexture);
}

TEST_F(PictureFiles, MissingFileDirectoryDeviceAndBadFileNameTheFile) {
    std::string missing = (mDir / "missing.png").string();
    std::string bad = (mDir / "bad.bmp").string();
    // Starts with BM so that it is recognised as a BMP and fails in the decoder. The temporary
    // stream closes at the end of the statement, so the content is on disk before the load.
    std::ofstream(bad, std::ios::binary) << "BM garbage";
    std::string pipe = (mDir / "pipe.png").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);  // opening it would wait for a writer
    // /dev/zero never reaches an end, so it has to be refused before an attempt to read it whole.
    for (const std::string& name : {missing, mDir.string(), bad, pipe, std::string("/dev/zero")}) {
        TPicture p;
        try {
            p.LoadFromFile(name);
            ADD_FAILURE() << "no error for " << name;
        } catch (const ETexture& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + name + "\""), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace tovaro
