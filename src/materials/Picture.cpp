/*
 * Holds a picture in two forms: the encoded file bytes exactly as loaded, and the pixels decoded
 * from them. Loading from a file, from memory or from stored data ends in Decode, which recognises
 * the format by its first bytes and replaces the members once decoding has succeeded. The encoded
 * bytes are what gets saved and stored, so nothing is compressed a second time. They also allow
 * ReleasePixels to drop the pixels, which Pixels then decodes again on demand. Failures while
 * reading are thrown as ETexture through PictureError, and a change of content is announced
 * through Changed.
 */
#include <tovaro/materials/Picture.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <tovaro/base/Assert.h>
#include <tovaro/component/Filer.h>

namespace tovaro {

TOVARO_REGISTER_CLASS(TPicture, TPersistent)

namespace {

// Larger than any encoded form of the largest picture we accept; the cap keeps a wrong file name
// (a disk image, a device) from being read into memory whole.
constexpr uint64_t kMaxEncodedBytes = uint64_t(1) << 30;

// Stored form, written by WriteData:
//   u8   tag length n (0 for an empty picture, and then nothing follows)
//   n    tag characters: "PNG", "JPEG" or "BMP"
//   u32  little-endian byte count m
//   m    the encoded file, byte for byte
const char* FormatTag(TPictureFormat format) {
    // These strings are part of the stored form and are compared by FormatFromTag, so changing one
    // makes existing data unreadable.
    switch (format) {
        case pfPNG: return "PNG";
        case pfJPEG: return "JPEG";
        case pfBMP: return "BMP";
        case pfNone: break;
    }
    return "";
}

// Searches the same strings that FormatTag writes, so the two cannot drift apart. An unknown tag
// gives pfNone, which ReadData turns into an error.
TPictureFormat FormatFromTag(const std::string& tag) {
    for (TPictureFormat f : {pfPNG, pfJPEG, pfBMP})
        if (tag == FormatTag(f)) return f;
    return pfNone;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

// Does not return, so callers carry on below it as if the condition had been ruled out.
void PictureError(const std::string& source, const std::string& cause) {
    throw ETexture("Cannot read picture " + Quoted(source) + ": " + cause);
}

void CheckPictureSize(const std::string& source, int64_t width, int64_t height) {
    std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width <= 0 || height <= 0) PictureError(source, "invalid image size " + size);
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        PictureError(source, "image size " + size + " exceeds the limit of " +
                                 std::to_string(kMaxPictureSide) + " pixels a side");
    // Both sides are capped by now, which keeps this 64-bit product from overflowing on absurd
    // header values.
    if (width * height > kMaxPicturePixels)
        PictureError(source, "image size " + size + " exceeds the limit of " +
                                 std::to_string(kMaxPicturePixels) + " pixels");
}

void AllocatePicture(const std::string& source, TDecodedPicture& picture, int64_t width,
                     int64_t height, bool hasAlpha) {
    // Checked before the narrowing casts and the allocation, so a decoder that skips its own check
    // is still held to the limits.
    CheckPictureSize(source, width, height);
    picture.width = static_cast<int32_t>(width);
    picture.height = static_cast<int32_t>(height);
    picture.hasAlpha = hasAlpha;
    // Not cleared: every decoder writes every byte, and a large picture is not touched twice.
    picture.pixels = std::make_unique_for_overwrite<uint8_t[]>(picture.ByteCount());
}

// Goes by content, not by file name. Each length test comes before the bytes are read, so short
// input gives pfNone instead of a read past the end.
TPictureFormat SniffPictureFormat(const uint8_t* data, size_t size) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(data, png, 8) == 0) return pfPNG;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return pfJPEG;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return pfBMP;
    return pfNone;
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

// Takes the bytes by value so that they can be kept as mEncoded. Decoding goes into a local first;
// if it throws, the previous picture stays untouched and no change is announced.
void TPicture::Decode(std::vector<uint8_t> encoded, const std::string& sourceName) {
    if (encoded.empty()) PictureError(sourceName, "the data is empty");
    TDecodedPicture decoded;
    TPictureFormat format = SniffPictureFormat(encoded.data(), encoded.size());
    switch (format) {
        case pfPNG: decoded = DecodePng(sourceName, encoded.data(), encoded.size()); break;
        case pfJPEG: decoded = DecodeJpeg(sourceName, encoded.data(), encoded.size()); break;
        case pfBMP: decoded = DecodeBmp(sourceName, encoded.data(), encoded.size()); break;
        case pfNone: PictureError(sourceName, "Unsupported picture format");
    }
    mWidth = decoded.width;
    mHeight = decoded.height;
    mHasAlpha = decoded.hasAlpha;
    mPixels = std::move(decoded.pixels);
    mFormat = format;
    mEncoded = std::move(encoded);
    // Called last, so the handler sees size, pixels and encoded bytes that belong together.
    Changed();
}

void TPicture::LoadFromFile(const std::string& fileName) {
    // Devices and pipes are refused before opening: opening a pipe would wait for a writer.
    std::error_code ec;
    // The error code form does not throw. A missing file passes both tests below and is reported
    // by the failed open, with the system's reason.
    auto status = std::filesystem::status(fileName, ec);
    if (std::filesystem::is_directory(status)) PictureError(fileName, "it is a directory");
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        PictureError(fileName, "it is not a regular file");
    std::ifstream in(fileName, std::ios::binary);
    if (!in) PictureError(fileName, std::string("cannot open the file: ") + std::strerror(errno));
    in.seekg(0, std::ios::end);
    std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    if (length < 0) PictureError(fileName, "cannot tell the file's size");
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (uint64_t(length) > kMaxEncodedBytes) PictureError(fileName, "the file is too large");
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    in.read(reinterpret_cast<char*>(bytes.data()), length);
    // Catches a file that became shorter after it was measured, as well as read errors.
    if (in.gcount() != length) PictureError(fileName, "the file could not be read whole");
    Decode(std::move(bytes), fileName);
}

void TPicture::LoadFromMemory(const void* data, size_t size, const std::string& sourceName) {
    if (size > kMaxEncodedBytes) PictureError(sourceName, "the data is too large");
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Copies the input, so the caller may free its buffer afterwards. A size of 0 is rejected by
    // Decode.
    Decode(std::vector<uint8_t>(bytes, bytes + size), sourceName);
}

// Writes the bytes as they were loaded. The extension of fileName has no influence: a JPEG saved
// under a .png name is still a JPEG.
void TPicture::SaveToFile(const std::string& fileName) const {
    // Comes before the open, which would already have truncated an existing file.
    if (IsEmpty()) throw ETexture("Cannot save an empty picture to " + Quoted(fileName));
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out)
        throw ETexture("Cannot create picture file " + Quoted(fileName) + ": " + std::strerror(errno));
    out.write(reinterpret_cast<const char*>(mEncoded.data()), std::streamsize(mEncoded.size()));
    // Pushes buffered bytes out now, so that a full disk shows in the stream state tested next.
    out.flush();
    if (!out) throw ETexture("Cannot write picture file " + Quoted(fileName));
}

void TPicture::WriteData(std::vector<uint8_t>& out) const {
    if (IsEmpty()) {
        out.push_back(0);
        return;
    }
    std::string tag = FormatTag(mFormat);
    out.push_back(static_cast<uint8_t>(tag.size()));
    out.insert(out.end(), tag.begin(), tag.end());
    // Fits in 32 bits, since both loaders refuse more than 1 << 30 bytes.
    uint32_t count = static_cast<uint32_t>(mEncoded.size());
    // Lowest byte first: a count of 300 is written as 44, 1, 0, 0.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(count >> (8 * i)));
    out.insert(out.end(), mEncoded.begin(), mEncoded.end());
}

void TPicture::ReadData(const uint8_t* data, size_t size) {
    static const std::string source = "<stored data>";
    if (size == 0) PictureError(source, "the data is empty");
    size_t tagLength = data[0];
    if (tagLength == 0) {
        if (size != 1) PictureError(source, "unexpected bytes after an empty picture");
        Clear();
        return;
    }
    // The tag length is a single byte, so this sum is at most 260 and cannot overflow. Passing the
    // test also keeps the subtraction for rest from wrapping below zero.
    if (size < 1 + tagLength + 4) PictureError(source, "the data is truncated");
    std::string tag(reinterpret_cast<const char*>(data + 1), tagLength);
    TPictureFormat format = FormatFromTag(tag);
    if (format == pfNone) PictureError(source, "Unsupported picture format " + Quoted(tag));
    const uint8_t* p = data + 1 + tagLength;
    uint32_t count = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    size_t rest = size - (1 + tagLength + 4);
    // An exact match is required, so both missing and surplus bytes are refused. With the tag
    // "JPEG" the header takes 1 + 4 + 4 = 9 bytes, and 109 bytes of data must declare 100.
    if (count != rest)
        PictureError(source, "the data holds " + std::to_string(rest) + " bytes where its header says " +
                                 std::to_string(count));
    if (SniffPictureFormat(p + 4, rest) != format)
        PictureError(source, "the data is not the " + tag + " file its tag says");
    LoadFromMemory(p + 4, rest, source);
}

void TPicture::DefineProperties(TFiler& filer) {
    TPersistent::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "Data", [this](TBinaryReadStream& stream) { ReadData(stream.Bytes().data(), stream.Size()); },
        [this](TBinaryWriteStream& stream) {
            std::vector<uint8_t> bytes;
            WriteData(bytes);
            stream.WriteBuffer(bytes.data(), bytes.size());
        },
        !IsEmpty());
}

// Null clears the picture. The copies are made before any member changes, so running out of memory
// leaves this picture as it was.
void TPicture::Assign(const TPersistent* source) {
    if (!source) {
        Clear();
        return;
    }
    if (auto* other = dynamic_cast<const TPicture*>(source)) {
        if (other == this) return;
        std::unique_ptr<uint8_t[]> pixels;
        // The source may have released its pixels; then just the encoded bytes are copied, and
        // Pixels decodes them when first asked.
        if (other->mPixels) {
            size_t bytes = other->RowBytes() * size_t(other->mHeight);
            pixels = std::make_unique_for_overwrite<uint8_t[]>(bytes);
            std::memcpy(pixels.get(), other->mPixels.get(), bytes);
        }
        std::vector<uint8_t> encoded = other->mEncoded;
        mWidth = other->mWidth;
        mHeight = other->mHeight;
        mHasAlpha = other->mHasAlpha;
        mFormat = other->mFormat;
        mPixels = std::move(pixels);
        mEncoded = std::move(encoded);
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

void TPicture::Clear() {
    // Read before the members are reset, so that clearing an already empty picture announces
    // nothing.
    bool wasEmpty = IsEmpty();
    mWidth = mHeight = 0;
    mHasAlpha = false;
    mFormat = pfNone;
    mPixels.reset();
    mEncoded.clear();
    mEncoded.shrink_to_fit();
    if (!wasEmpty) Changed();
}

// Gives null for an empty picture. The pointer stays owned by the picture and is invalid after
// ReleasePixels, Clear, or another load or assignment.
const uint8_t* TPicture::Pixels() const {
    if (!mPixels && !IsEmpty()) {
        // The same bytes decoded before, so this fails only for want of memory.
        TDecodedPicture decoded;
        static const std::string source = "<released picture>";
        switch (mFormat) {
            case pfPNG: decoded = DecodePng(source, mEncoded.data(), mEncoded.size()); break;
            case pfJPEG: decoded = DecodeJpeg(source, mEncoded.data(), mEncoded.size()); break;
            case pfBMP: decoded = DecodeBmp(source, mEncoded.data(), mEncoded.size()); break;
            case pfNone: break;
        }
        Assert(decoded.pixels && decoded.width == mWidth && decoded.height == mHeight && decoded.hasAlpha == mHasAlpha,
               "TPicture: the encoded bytes decode to another picture");
        mPixels = std::move(decoded.pixels);
    }
    return mPixels.get();
}

void TPicture::ReleasePixels() {
    // Pixels can be rebuilt from the encoded bytes alone, so without those they are kept.
    if (!mEncoded.empty()) mPixels.reset();
}

const uint8_t* TPicture::ScanLine(int32_t row) const {
    Assert(!IsEmpty(), "TPicture.ScanLine: the picture is empty");
    Assert(row >= 0 && row < mHeight, "TPicture.ScanLine: row out of range");
    // Goes through Pixels, so asking for a row may decode the whole picture again. With 12 bytes a
    // row, row 2 starts at byte 24.
    return Pixels() + size_t(row) * RowBytes();
}

void TPicture::Changed() {
    if (mOnChange) mOnChange(this);
}

}  // namespace tovaro
