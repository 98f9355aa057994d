// Small encoded pictures made in the tests themselves, so that every pixel value is known: PNG
// through libpng's writer, JPEG through libjpeg's, BMP byte for byte. Also a CRC-32 for hand-made
// PNG chunks.
#pragma once

#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovaro::test {

using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
inline void PutU32(Bytes& b, uint32_t v) { PutU16(b, v & 0xFFFF); PutU16(b, v >> 16); }
inline void PutU32BE(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

inline uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends a PNG chunk with its length and a correct CRC.
inline void PutPngChunk(Bytes& b, const char* type, const Bytes& payload) {
    PutU32BE(b, uint32_t(payload.size()));
    size_t start = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), payload.begin(), payload.end());
    PutU32BE(b, Crc32(b.data() + start, b.size() - start));
}

// A PNG signature and IHDR chunk for the given size, then an IDAT of a few junk bytes: enough for
// a reader to reach the point where it must decide whether to allocate the image.
inline Bytes PngHeaderOnly(uint32_t width, uint32_t height, uint8_t bitDepth = 8, uint8_t colorType = 2) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutU32BE(ihdr, width);
    PutU32BE(ihdr, height);
    ihdr.insert(ihdr.end(), {bitDepth, colorType, 0, 0, 0});
    PutPngChunk(b, "IHDR", ihdr);
    PutPngChunk(b, "IDAT", Bytes{0x78, 0x9C, 0x03, 0x00});
    return b;
}

struct PngSpec {
    uint32_t width = 1;
    uint32_t height = 1;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    Bytes transparency;  // tRNS: palette alphas
    std::vector<Bytes> rows;  // encoded rows, top first, exactly as PNG lays them out
};

namespace detail {
inline void PngAppend(png_structp png, png_bytep data, size_t size) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}
inline void PngFlush(png_structp) {}
inline void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Only plain data lives in this frame, so the jump skips no destructor.
inline bool PngWriteAll(png_structp png, png_infop info, const PngSpec* spec, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, spec->width, spec->height, spec->bitDepth, spec->colorType,
                 spec->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!spec->palette.empty())
        png_set_PLTE(png, info, spec->palette.data(), int(spec->palette.size()));
    if (!spec->transparency.empty())
        png_set_tRNS(png, info, spec->transparency.data(), int(spec->transparency.size()), nullptr);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}
}  // namespace detail

inline Bytes MakePng(const PngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, detail::PngFail, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, detail::PngAppend, detail::PngFlush);
    std::vector<Bytes> rows = spec.rows;
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    bool ok = detail::PngWriteAll(png, info, &spec, pointers.data());
    png_destroy_write_struct(&png, &info);
    if (!ok) throw std::runtime_error("test PNG writer failed");
    return out;
}

// A plain 8-bit RGB or RGBA PNG from pixels given top row first.
inline Bytes MakeRgbPng(uint32_t width, uint32_t height, const Bytes& pixels, bool alpha = false) {
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    size_t rowBytes = size_t(width) * (alpha ? 4 : 3);
    for (uint32_t y = 0; y < height; ++y)
        spec.rows.emplace_back(pixels.begin() + y * rowBytes, pixels.begin() + (y + 1) * rowBytes);
    return MakePng(spec);
}

struct JpegSpec {
    int width = 16;
    int height = 16;
    int components = 3;
    J_COLOR_SPACE colorSpace = JCS_RGB;
    bool progressive = false;
    Bytes pixels;  // top row first, components bytes a pixel
};

// Quality 100 without chroma subsampling, so flat areas come back within a step or two.
inline Bytes MakeJpeg(const JpegSpec& spec) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);  // the test data is valid; libjpeg's exit is acceptable
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(spec.width);
    cinfo.image_height = JDIMENSION(spec.height);
    cinfo.input_components = spec.components;
    cinfo.in_color_space = spec.colorSpace;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    for (int c = 0; c < cinfo.num_components; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    if (spec.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    Bytes rows = spec.pixels;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = rows.data() + size_t(cinfo.next_scanline) * size_t(spec.width * spec.components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

// A BMP assembled byte for byte. Rows are given in file order (the first is the bottom row of a
// bottom-up file) without padding; the builder pads them to four bytes.
struct BmpSpec {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bitCount = 24;
    uint32_t headerSize = 40;  // 12 (core), 40, 56, 108 or 124
    uint32_t compression = 0;
    Bytes masks;    // written after a 40-byte header, or into a longer one at offset 40
    Bytes palette;  // 4 bytes an entry (3 for the core header), blue first
    uint32_t colorsUsed = 0;
    std::vector<Bytes> rows;
};

inline Bytes MakeBmp(const BmpSpec& spec) {
    Bytes info;
    if (spec.headerSize == 12) {
        PutU32(info, 12);
        PutU16(info, uint32_t(spec.width));
        PutU16(info, uint32_t(spec.height));
        PutU16(info, 1);
        PutU16(info, spec.bitCount);
    } else {
        PutU32(info, spec.headerSize);
        PutU32(info, uint32_t(spec.width));
        PutU32(info, uint32_t(spec.height));
        PutU16(info, 1);
        PutU16(info, spec.bitCount);
        PutU32(info, spec.compression);
        PutU32(info, 0);  // image size: may be 0 for uncompressed data
        PutU32(info, 2835);
        PutU32(info, 2835);
        PutU32(info, spec.colorsUsed);
        PutU32(info, 0);
        if (spec.headerSize > 40) {
            Bytes masks = spec.masks;
            masks.resize(spec.headerSize - 40, 0);
            info.insert(info.end(), masks.begin(), masks.end());
        } else {
            info.insert(info.end(), spec.masks.begin(), spec.masks.end());
        }
    }
    Bytes pixels;
    for (const Bytes& row : spec.rows) {
        pixels.insert(pixels.end(), row.begin(), row.end());
        while (pixels.size() % 4) pixels.push_back(0);
    }
    uint32_t offset = uint32_t(14 + info.size() + spec.palette.size());
    Bytes b = {'B', 'M'};
    PutU32(b, uint32_t(offset + pixels.size()));
    PutU32(b, 0);
    PutU32(b, offset);
    b.insert(b.end(), info.begin(), info.end());
    b.insert(b.end(), spec.palette.begin(), spec.palette.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

}  // namespace tovaro::test
