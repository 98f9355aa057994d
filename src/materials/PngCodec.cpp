// PNG decoding with libpng, reading from memory.
//
// libpng reports errors by longjmp. Each function below that calls into libpng sets its own jump
// point and holds no object with a destructor, so a jump never skips one; the caller owns the
// libpng structures (through a guard) and the pixel buffer, and turns a failed phase into
// ETexture with the message libpng gave.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <tovaro/materials/PictureCodecs.h>

namespace tovaro {

namespace {

// Largest ancillary chunk (iCCP, zTXt, ...) libpng may decompress or hold; a hostile file can
// claim gigabytes.
constexpr png_alloc_size_t kMaxChunkBytes = 8u * 1024 * 1024;
constexpr png_uint_32 kMaxCachedChunks = 128;
// Deflate cannot shrink data by more than about 1032:1, so a file this much smaller than the
// image it declares cannot hold that image; refusing it early avoids a useless huge allocation.
constexpr uint64_t kMaxDeflateRatio = 1033;

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t position;
    char message[256];
    char warning[256];  // the last one; libpng often explains an error only in a warning before it
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > src->size - src->position) png_error(png, "unexpected end of data");
    std::memcpy(out, src->data + src->position, count);
    src->position += count;
}

void OnError(png_structp png, png_const_charp message) {
    auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(src->message, sizeof src->message, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
    auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(src->warning, sizeof src->warning, "%s", message ? message : "");
}

std::string Cause(const PngSource& src) {
    std::string cause = std::string("PNG: ") + src.message;
    if (src.warning[0]) cause += std::string(" (") + src.warning + ")";
    return cause;
}

struct PngLayout {
    png_uint_32 width;
    png_uint_32 height;
    size_t encodedRowBytes;  // before our transformations
    int channels;            // after them: 3 or 4
    size_t rowBytes;
};

// Phase one: header and transformations. No destructor-bearing object may live in this frame.
bool ReadLayout(png_structp png, png_infop info, PngLayout* layout) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    layout->width = png_get_image_width(png, info);
    layout->height = png_get_image_height(png, info);
    layout->encodedRowBytes = png_get_rowbytes(png, info);
    // Palette, low-depth grey and tRNS become 8-bit RGB or RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    layout->channels = png_get_channels(png, info);
    layout->rowBytes = png_get_rowbytes(png, info);
    return true;
}

// Phase two: the rows. Same rule for this frame.
bool ReadRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

class PngReadGuard {
public:
    PngReadGuard(png_structp png, png_infop info) : mPng(png), mInfo(info) {}
    ~PngReadGuard() { png_destroy_read_struct(&mPng, mInfo ? &mInfo : nullptr, nullptr); }
    PngReadGuard(const PngReadGuard&) = delete;
    PngReadGuard& operator=(const PngReadGuard&) = delete;

private:
    png_structp mPng;
    png_infop mInfo;
};

}  // namespace

TDecodedPicture DecodePng(const std::string& source, const uint8_t* data, size_t size) {
    PngSource src{data, size, 0, {}, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, OnError, OnWarning);
    if (!png) PictureError(source, "out of memory creating the PNG reader");
    png_infop info = png_create_info_struct(png);
    PngReadGuard guard(png, info);
    if (!info) PictureError(source, "out of memory creating the PNG reader");

    png_set_read_fn(png, &src, ReadFromMemory);
    png_set_user_limits(png, png_uint_32(kMaxPictureSide), png_uint_32(kMaxPictureSide));
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxCachedChunks);

    PngLayout layout{};
    if (!ReadLayout(png, info, &layout)) PictureError(source, Cause(src));
    CheckPictureSize(source, layout.width, layout.height);
    if (layout.channels != 3 && layout.channels != 4)
        PictureError(source, "PNG: unexpected channel count " + std::to_string(layout.channels));
    uint64_t encodedBytes = uint64_t(layout.height) * (uint64_t(layout.encodedRowBytes) + 1);
    if (encodedBytes > uint64_t(size) * kMaxDeflateRatio)
        PictureError(source, "PNG: the file is too short for a " + std::to_string(layout.width) +
                                 " x " + std::to_string(layout.height) + " image");

    TDecodedPicture picture;
    AllocatePicture(source, picture, layout.width, layout.height, layout.channels == 4);
    if (layout.rowBytes != picture.RowBytes())
        PictureError(source, "PNG: unexpected row size " + std::to_string(layout.rowBytes));
    std::vector<png_bytep> rows(layout.height);
    for (png_uint_32 y = 0; y < layout.height; ++y) rows[y] = picture.pixels.get() + y * layout.rowBytes;
    if (!ReadRows(png, rows.data())) PictureError(source, Cause(src));
    return picture;
}

}  // namespace tovaro
