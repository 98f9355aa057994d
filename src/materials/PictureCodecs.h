// The picture decoders behind TPicture: PNG (libpng), JPEG (libjpeg-turbo) and uncompressed BMP
// (our own reader), each turning an encoded file held in memory into 8-bit RGB or RGBA rows, top
// row first.
//
// These are internal to the materials layer; only Picture.cpp calls them. A decoder owns nothing
// after it returns: the decoded pixels belong to the TDecodedPicture it fills. Every failure
// raises ETexture through PictureError, with the source name ("<memory>" or the file name) and
// the cause; no size is allocated before CheckPictureSize has accepted it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tovaro {

// A decoded picture larger than this is refused before anything is allocated for it.
constexpr int64_t kMaxPictureSide = 16384;
constexpr int64_t kMaxPicturePixels = int64_t(64) * 1024 * 1024;

enum TPictureFormat : uint8_t { pfNone, pfPNG, pfJPEG, pfBMP };

struct TDecodedPicture {
    int32_t width = 0;
    int32_t height = 0;
    bool hasAlpha = false;  // 4 bytes a pixel (RGBA) when set, otherwise 3 (RGB)
    std::unique_ptr<uint8_t[]> pixels;

    size_t RowBytes() const { return size_t(width) * (hasAlpha ? 4 : 3); }
    size_t ByteCount() const { return RowBytes() * size_t(height); }
};

[[noreturn]] void PictureError(const std::string& source, const std::string& cause);

// Refuses sides of 0 or less, sides above kMaxPictureSide and areas above kMaxPicturePixels.
void CheckPictureSize(const std::string& source, int64_t width, int64_t height);

// Checks the size, then allocates the (uninitialised) pixel rows of picture.
void AllocatePicture(const std::string& source, TDecodedPicture& picture, int64_t width,
                     int64_t height, bool hasAlpha);

// The format named by the file's first bytes; pfNone when it is none we can read.
TPictureFormat SniffPictureFormat(const uint8_t* data, size_t size);

TDecodedPicture DecodePng(const std::string& source, const uint8_t* data, size_t size);
TDecodedPicture DecodeJpeg(const std::string& source, const uint8_t* data, size_t size);
TDecodedPicture DecodeBmp(const std::string& source, const uint8_t* data, size_t size);

}  // namespace tovaro
