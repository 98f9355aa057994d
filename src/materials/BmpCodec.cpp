// Uncompressed BMP decoding: 1, 4 and 8-bit palettised, 16 and 32-bit with colour masks, 24 and
// 32-bit plain; bottom-up and top-down; the core (OS/2) header and the info headers up to
// version 5.
//
// Every offset and size in a BMP header is checked against the bytes actually present before it
// is used: the header's own file and image sizes are not trusted.
#include <bit>
#include <cstring>

#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/materials/PictureCodecs.h>

namespace tovaro {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

// Assembles the value bytewise from little-endian data, so neither the host's byte order nor the
// alignment of p matters.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

// One channel described by a colour mask, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    // The mask moved down to bit 0, which is also the largest value the channel can hold.
    uint32_t max = 0;

    // Adding half of max rounds to the nearest value: for a 5-bit channel holding 16, (16 * 255 +
    // 15) / 31 gives 132. The product is taken in 64 bits because a mask may be up to 32 bits
    // wide. A channel without a mask yields 0, which also avoids dividing by a zero max.
    uint8_t Extract(uint32_t pixel) const {
        if (!mask) return 0;
        uint32_t v = (pixel & mask) >> shift;
        return static_cast<uint8_t>((uint64_t(v) * 255 + max / 2) / max);
    }
};

struct BmpHeader {
    int64_t width = 0;
    int64_t height = 0;  // positive; see topDown
    bool topDown = false;
    unsigned bitCount = 0;
    uint32_t compression = kRgb;
    uint32_t colorsUsed = 0;
    // First byte after the header and any masks that follow it; Decode also uses it as the lowest
    // acceptable pixel offset.
    size_t paletteOffset = 0;
    size_t paletteEntrySize = 4;
    uint32_t masks[4] = {};  // red, green, blue, alpha
    bool hasMasks = false;
    uint32_t pixelOffset = 0;
};

// Works in one pass: ReadHeader fills mHeader, Decode validates it and chooses one of the three
// row decoders. Those decoders index the pixel data without further bounds tests, relying on the
// extent Decode has already checked. The source name and the data are borrowed, so both must
// outlive the reader.
class BmpReader {
public:
    BmpReader(const std::string& source, const uint8_t* data, size_t size)
        : mSource(source), mData(data), mSize(size) {}

    TDecodedPicture Decode();

private:
    [[noreturn]] void Fail(const std::string& cause) const { PictureError(mSource, "BMP: " + cause); }
    // The subtraction comes after the offset test, so it cannot wrap, whereas offset + count
    // could. With 100 bytes present, offset 90 and count 20 fail because only 10 remain.
    void Need(size_t offset, size_t count, const char* what) const {
        if (offset > mSize || count > mSize - offset) Fail(std::string(what) + " is truncated");
    }
    void ReadHeader();
    Channel MakeChannel(uint32_t mask) const;
    void DecodePalette(TDecodedPicture& picture, size_t stride) const;
    void DecodeMasked(TDecodedPicture& picture, size_t stride) const;
    void DecodePlain(TDecodedPicture& picture, size_t stride) const;
    // Maps a picture row counted from the top to its place in the file. In a bottom-up file of
    // height 4, row 0 is file row 3.
    const uint8_t* FileRow(size_t stride, int64_t y) const {
        int64_t fileRow = mHeader.topDown ? y : mHeader.height - 1 - y;
        return mData + mHeader.pixelOffset + size_t(fileRow) * stride;
    }

    const std::string& mSource;
    const uint8_t* mData;
    size_t mSize;
    BmpHeader mHeader;
};

void BmpReader::ReadHeader() {
    // The extra 4 bytes cover the info header's size field, which is read before the length of
    // that header is known.
    Need(0, kFileHeaderSize + 4, "the file header");
    if (mData[0] != 'B' || mData[1] != 'M') Fail("wrong signature");
    mHeader.pixelOffset = U32(mData + 10);
    const uint8_t* info = mData + kFileHeaderSize;
    uint32_t infoSize = U32(info);
    // The core header has unsigned 16-bit dimensions, so it cannot express top-down order, and its
    // palette entries are 3 bytes without a filler. Compression keeps its default of kRgb.
    if (infoSize == kCoreHeaderSize) {
        Need(kFileHeaderSize, kCoreHeaderSize, "the bitmap header");
        mHeader.width = U16(info + 4);
        mHeader.height = U16(info + 6);
        if (U16(info + 8) != 1) Fail("plane count is not 1");
        mHeader.bitCount = U16(info + 10);
        mHeader.paletteEntrySize = 3;
    } else if (infoSize >= kInfoHeaderSize && infoSize <= 124) {
        Need(kFileHeaderSize, infoSize, "the bitmap header");
        mHeader.width = I32(info + 4);
        // Widened to 64 bits before the sign is dropped, since negating the lowest 32-bit value
        // would overflow in 32 bits.
        int64_t height = I32(info + 8);
        mHeader.topDown = height < 0;
        mHeader.height = height < 0 ? -height : height;
        if (U16(info + 12) != 1) Fail("plane count is not 1");
        mHeader.bitCount = U16(info + 14);
        mHeader.compression = U32(info + 16);
        mHeader.colorsUsed = U32(info + 32);
        size_t masksAt = kFileHeaderSize + infoSize;
        if (mHeader.compression == kBitFields || mHeader.compression == kAlphaBitFields) {
            mHeader.hasMasks = true;
            int count = mHeader.compression == kAlphaBitFields ? 4 : 3;
            // From 52 bytes on, the header itself contains the three colour masks, and from 56
            // bytes the alpha mask too, whichever of the two mask compressions is named.
            if (infoSize >= 52) {
                for (int i = 0; i < 3; ++i) mHeader.masks[i] = U32(info + 40 + 4 * i);
                if (infoSize >= 56) mHeader.masks[3] = U32(info + 52);
            } else {
                // A version 1 header carries its masks right after it.
                Need(masksAt, size_t(count) * 4, "the colour masks");
                for (int i = 0; i < count; ++i) mHeader.masks[i] = U32(mData + masksAt + 4 * i);
                // Masks stored after the header push the start of the palette back by the same
                // amount.
                masksAt += size_t(count) * 4;
            }
        }
        mHeader.paletteOffset = masksAt;
    } else {
        Fail("unsupported header size " + std::to_string(infoSize));
    }
    // The core branch has not set this offset yet; it becomes 14 + 12 = 26.
    if (mHeader.paletteEntrySize == 3) mHeader.paletteOffset = kFileHeaderSize + infoSize;
}

// For 0x03E0 the shift is 5 and max is 31. A run of ones plus one shares no bit with itself, so 31
// & 32 is 0 and passes, while a mask of 5 gives 5 & 6 = 4 and fails. A full 32-bit mask also
// passes, because max + 1 wraps to 0.
Channel BmpReader::MakeChannel(uint32_t mask) const {
    Channel c;
    if (!mask) return c;
    c.mask = mask;
    c.shift = std::countr_zero(mask);
    c.max = mask >> c.shift;
    if ((c.max & (c.max + 1)) != 0) Fail("colour mask is not contiguous");
    return c;
}

void BmpReader::DecodePalette(TDecodedPicture& picture, size_t stride) const {
    uint32_t limit = 1u << mHeader.bitCount;
    // A colour count of zero stands for the full palette: 2, 16 or 256 entries for 1, 4 or 8 bits.
    uint32_t count = mHeader.colorsUsed ? mHeader.colorsUsed : limit;
    if (count > limit) Fail("palette of " + std::to_string(count) + " colours is too large");
    Need(mHeader.paletteOffset, size_t(count) * mHeader.paletteEntrySize, "the palette");
    const uint8_t* palette = mData + mHeader.paletteOffset;
    unsigned bits = mHeader.bitCount;
    unsigned perByte = 8 / bits;
    uint8_t valueMask = static_cast<uint8_t>(limit - 1);
    for (int64_t y = 0; y < mHeader.height; ++y) {
        const uint8_t* src = FileRow(stride, y);
        uint8_t* dst = picture.pixels.get() + size_t(y) * picture.RowBytes();
        for (int64_t x = 0; x < mHeader.width; ++x, dst += 3) {
            uint8_t byte = src[x / perByte];
            // The leftmost pixel sits in the highest bits of the byte. At 4 bits a pixel, x = 0
            // shifts by 4 and x = 1 by 0.
            unsigned shift = 8 - bits * (unsigned(x % perByte) + 1);
            uint32_t index = (byte >> shift) & valueMask;
            // A palette may be shorter than the bit depth allows, so an index can fit the depth
            // and still point past the entries whose presence was checked.
            if (index >= count) Fail("palette index " + std::to_string(index) + " is out of range");
            // Entries are stored blue, green, red; stepping by the entry size skips the filler
            // byte of 4-byte entries.
            const uint8_t* entry = palette + index * mHeader.paletteEntrySize;
            dst[0] = entry[2];
            dst[1] = entry[1];
            dst[2] = entry[0];
        }
    }
}

// Runs only for 16 or 32 bits a pixel, so a pixel is either two or four bytes. The destination is
// recomputed for each row and advances by 3 or 4 bytes a pixel, depending on whether the picture
// has alpha.
void BmpReader::DecodeMasked(TDecodedPicture& picture, size_t stride) const {
    Channel red = MakeChannel(mHeader.masks[0]);
    Channel green = MakeChannel(mHeader.masks[1]);
    Channel blue = MakeChannel(mHeader.masks[2]);
    Channel alpha = MakeChannel(mHeader.masks[3]);
    unsigned bytes = mHeader.bitCount / 8;
    for (int64_t y = 0; y < mHeader.height; ++y) {
        const uint8_t* src = FileRow(stride, y);
        uint8_t* dst = picture.pixels.get() + size_t(y) * picture.RowBytes();
        for (int64_t x = 0; x < mHeader.width; ++x, src += bytes) {
            uint32_t pixel = bytes == 2 ? U16(src) : U32(src);
            *dst++ = red.Extract(pixel);
            *dst++ = green.Extract(pixel);
            *dst++ = blue.Extract(pixel);
            if (picture.hasAlpha) *dst++ = alpha.Extract(pixel);
        }
    }
}

void BmpReader::DecodePlain(TDecodedPicture& picture, size_t stride) const {
    for (int64_t y = 0; y < mHeader.height; ++y) {
        const uint8_t* src = FileRow(stride, y);
        uint8_t* dst = picture.pixels.get() + size_t(y) * picture.RowBytes();
        // Only the layout with alpha can be converted as a whole row, because source and
        // destination then both use four bytes a pixel. A 32-bit image without alpha takes the
        // loop below, which steps over the fourth source byte.
        if (mHeader.bitCount == 32 && picture.hasAlpha) {
            SwizzleBGRA32(src, dst, int32_t(mHeader.width));
            continue;
        }
        unsigned bytes = mHeader.bitCount / 8;
        for (int64_t x = 0; x < mHeader.width; ++x, src += bytes, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
}

// The checks run before anything is allocated, and their order matters: the bit depth must be
// known to be supported before DecodePalette divides by it, and the implied masks must be set
// before alpha is decided.
TDecodedPicture BmpReader::Decode() {
    ReadHeader();
    const unsigned bits = mHeader.bitCount;
    const uint32_t compression = mHeader.compression;
    if (compression == kRle8 || compression == kRle4) Fail("RLE compression is not supported");
    if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields)
        Fail("unsupported compression " + std::to_string(compression));
    bool palettised = bits == 1 || bits == 4 || bits == 8;
    if (!palettised && bits != 16 && bits != 24 && bits != 32)
        Fail("unsupported bit depth " + std::to_string(bits));
    if (mHeader.hasMasks && bits != 16 && bits != 32) Fail("colour masks need 16 or 32 bits a pixel");
    // Lets plain 16-bit images share the masked decoder. The alpha mask stays zero, so they come
    // out opaque.
    if (bits == 16 && !mHeader.hasMasks) {
        mHeader.hasMasks = true;  // the implied 5-5-5 layout
        mHeader.masks[0] = 0x7C00;
        mHeader.masks[1] = 0x03E0;
        mHeader.masks[2] = 0x001F;
    }
    CheckPictureSize(mSource, mHeader.width, mHeader.height);

    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, giving a stride of
    // 16 bytes, of which lastRow counts 15.
    const size_t stride = size_t((mHeader.width * bits + 31) / 32 * 4);
    const size_t lastRow = size_t((mHeader.width * bits + 7) / 8);  // padding may be cut off
    if (mHeader.pixelOffset < mHeader.paletteOffset) Fail("pixel data offset lies inside the header");
    // Covers the whole range FileRow can address; only the row stored last in the file may lack
    // its padding.
    Need(mHeader.pixelOffset, stride * size_t(mHeader.height - 1) + lastRow, "the pixel data");

    bool hasAlpha = false;
    if (mHeader.hasMasks) {
        // With masks the header alone decides; the pixels are not searched for alpha.
        hasAlpha = mHeader.masks[3] != 0;
    } else if (bits == 32) {
        // The fourth byte of a plain 32-bit BMP is often left zero; only a non-zero byte somewhere
        // says it really is alpha.
        for (int64_t y = 0; y < mHeader.height && !hasAlpha; ++y) {
            const uint8_t* src = FileRow(stride, y);
            for (int64_t x = 0; x < mHeader.width; ++x)
                if (src[4 * x + 3] != 0) { hasAlpha = true; break; }
        }
    }

    TDecodedPicture picture;
    AllocatePicture(mSource, picture, mHeader.width, mHeader.height, hasAlpha);
    if (palettised)
        DecodePalette(picture, stride);
    else if (mHeader.hasMasks)
        DecodeMasked(picture, stride);
    else
        DecodePlain(picture, stride);
    return picture;
}

}  // namespace

// The reader is a temporary that lives until the call returns, so borrowing the arguments is
// enough.
TDecodedPicture DecodeBmp(const std::string& source, const uint8_t* data, size_t size) {
    return BmpReader(source, data, size).Decode();
}

}  // namespace tovaro
