// PNG encoding of 32-bit bitmaps with libpng, into memory. Used to save rendered frames.
//
// As in the decoder, libpng reports errors by longjmp: the function that sets the jump point
// holds no object with a destructor, and the caller owns the rows and the output buffer.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/materials/GLBitmap32.h>

namespace tovaro {

namespace {

// Serves as both the error pointer and the write pointer of libpng, so it must outlive the
// png_structp; the vector is only borrowed.
struct TPngSink {
    std::vector<uint8_t>* out;
    char message[256];
};

void WriteToMemory(png_structp png, png_bytep data, size_t count) {
    auto* sink = static_cast<TPngSink*>(png_get_io_ptr(png));
    sink->out->insert(sink->out->end(), data, data + count);
}

// Not left null, because libpng would then use its default flush, which takes the write pointer
// for a FILE.
void FlushNothing(png_structp) {}

void OnError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<TPngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    // libpng does not allow its error handler to return; the jump lands at the setjmp in
    // WriteImage, which then returns false.
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

bool WriteImage(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, bool alpha,
                png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Must follow png_write_info: png_set_filler looks at the colour type recorded when the header
    // was written. The fourth byte of each pixel is then skipped, and the filler value 0 plays no
    // part in writing.
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // rows keep their 4 bytes a pixel
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

std::vector<uint8_t> EncodeBitmap32AsPng(const TGLBitmap32& bitmap, int32_t width, int32_t height,
                                         bool withAlpha) {
    if (width == 0) width = bitmap.Width();
    if (height == 0) height = bitmap.Height();
    // Tested after the defaults are filled in, so an empty bitmap is caught here too. Past this
    // point every row and column asked for exists in the bitmap.
    if (width <= 0 || height <= 0 || width > bitmap.Width() || height > bitmap.Height() || !bitmap.Data())
        throw ETexture("Cannot encode a " + std::to_string(width) + " x " + std::to_string(height) +
                       " PNG from a " + std::to_string(bitmap.Width()) + " x " +
                       std::to_string(bitmap.Height()) + " bitmap");
    // PNG stores the top row first; the bitmap's first row is the bottom one.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // The step is the bitmap's full width even when fewer columns are asked for, so a smaller size
    // crops to the bottom left corner. With height 2, output row 0 is bitmap row 1 and output row
    // 1 is bitmap row 0.
    const size_t stride = static_cast<size_t>(bitmap.Width()) * 4;
    for (int32_t y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] =
            const_cast<png_bytep>(bitmap.Data() + stride * static_cast<size_t>(height - 1 - y));

    std::vector<uint8_t> out;
    TPngSink sink{&out, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
    if (!png) throw ETexture("PNG encoder could not start");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw ETexture("PNG encoder could not start");
    }
    png_set_write_fn(png, &sink, WriteToMemory, FlushNothing);
    const bool done = WriteImage(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                                 withAlpha, rows.data());
    // Freed before the result is tested, so success and failure both release the structures; the
    // error text survives in sink.
    png_destroy_write_struct(&png, &info);
    if (!done) throw ETexture(std::string("PNG encoding failed: ") + sink.message);
    return out;
}

void SaveBitmap32AsPng(const TGLBitmap32& bitmap, const std::string& fileName, int32_t width, int32_t height,
                       bool withAlpha) {
    // Encoded before the file is opened, since "wb" empties an existing file and a failed encoding
    // should not cost its content.
    const std::vector<uint8_t> data = EncodeBitmap32AsPng(bitmap, width, height, withAlpha);
    std::FILE* file = std::fopen(fileName.c_str(), "wb");
    if (!file) throw EOSError("Cannot create file \"" + fileName + "\": " + std::strerror(errno));
    const size_t written = std::fwrite(data.data(), 1, data.size(), file);
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
    const bool closed = std::fclose(file) == 0;
    if (written != data.size() || !closed)
        throw EOSError("Cannot write file \"" + fileName + "\": " + std::strerror(errno));
}

}  // namespace tovaro
